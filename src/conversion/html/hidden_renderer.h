// The hidden renderer of one HTML conversion: an invisible web view labelled "html-export-" plus
// the job id, limited to the document, that runs scripts and prints itself to a PDF file. Every
// view call runs on the UI thread; the conversion's task receives each answer on a channel.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "src/conversion/html/renderer_channel.h"
#include "src/lib/app_handle.h"
#include "src/platform/hidden_view.h"

namespace zarvo {

inline constexpr const char* kHiddenRendererPrefix = "html-export-";
inline constexpr const char* kRendererProfileFolder = "html-renderer-profile";
inline constexpr const char* kPdfNotCreated = "WebView2 could not create PDF.";

// The view, reached only on the UI thread.
struct RendererSlot {
  std::unique_ptr<HiddenView> view;
};

// Owns one hidden renderer window: when it goes, it asks the UI thread to destroy the window.
class HiddenRendererWindow {
 public:
  HiddenRendererWindow(AppHandle& app, std::shared_ptr<RendererSlot> slot) : app_(&app), slot_(std::move(slot)) {}
  HiddenRendererWindow(HiddenRendererWindow&& other) noexcept : app_(other.app_), slot_(std::move(other.slot_)) {}
  HiddenRendererWindow& operator=(HiddenRendererWindow&&) = delete;
  HiddenRendererWindow(const HiddenRendererWindow&) = delete;
  ~HiddenRendererWindow();

  AppHandle& app() const { return *app_; }
  const std::shared_ptr<RendererSlot>& slot() const { return slot_; }

 private:
  AppHandle* app_;
  std::shared_ptr<RendererSlot> slot_;
};

struct OpenedRenderer {
  HiddenRendererWindow window;
  AnswerReceiver page_loaded;  // success for every finished load of a file address
};

// Navigation is allowed to exactly the document's address or "about:blank", nothing else (not the
// document with a fragment or query added).
bool allow_renderer_navigation(const std::string& document_url, const std::string& url);

// A finished load of a "file:" address signals the page-loaded channel; started loads and other
// schemes do not.
void on_renderer_page_load(const AnswerSender& page_loaded, bool finished, const std::string& url);

// Builds the window on the UI thread, showing "about:blank", with the website data folder
// "html-renderer-profile" in the per-user data folder. Loads are limited to the document's folder.
Outcome<OpenedRenderer> open_hidden_renderer(AppHandle& app, const std::string& job_id, const std::string& document_url);

// Switches the document's scripts, dialogs, context menus and developer tools off and starts
// loading the document; the answer comes once the load has started.
AnswerReceiver prepare_renderer_webview(const HiddenRendererWindow& window, const std::string& document_url);

// Runs a script in the document and waits up to `limit` for the JSON text of its value.
Outcome<std::string> run_renderer_script(const HiddenRendererWindow& window, const std::string& script,
                                         const CancelFlag& cancel, std::chrono::milliseconds limit);

// Prints the document to `file`; a print that ends without making the file answers
// "WebView2 could not create PDF.".
AnswerReceiver print_renderer_to_pdf(const HiddenRendererWindow& window, const std::filesystem::path& file,
                                     const PdfPrintSetup& setup);

}  // namespace zarvo
