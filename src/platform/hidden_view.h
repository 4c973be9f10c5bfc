// Off-screen web views that lay out one local document and print it to a PDF file. The desktop
// build uses WebKitGTK (webkit_hidden_views.h); tests install a scripted double with
// set_hidden_views(). Every call here runs on the UI thread, and each completion is called there
// at most once; a completion that can no longer be called is destroyed instead.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zarvo {

struct HiddenViewSpec {
  std::string label;                     // unique among the hidden views alive at once
  std::filesystem::path profile_folder;  // website data, shared by every hidden view
  int width = 1280;
  int height = 900;
  // Asked for every navigation of the view; a navigation it refuses does not happen.
  std::function<bool(const std::string& url)> allow_navigation;
  // Told when a load of the view has started (false) or finished (true), with the view's address.
  std::function<void(bool finished, const std::string& url)> on_load;
};

// The page and margins of a print; lengths in millimetres, the paper in portrait order.
struct PdfPrintSetup {
  double width_mm = 210;
  double height_mm = 297;
  bool landscape = false;
  double margin_mm = 0;  // on all four sides
  bool background = false;
};

// Failure text, or none for success.
using ViewCompletion = std::function<void(std::optional<std::string> error)>;
// Success with the JSON text of the script's value, or failure with the error text.
using ScriptCompletion = std::function<void(bool ok, std::string text)>;
// A failure text; or none, with whether the print made the PDF file.
using PrintCompletion = std::function<void(std::optional<std::string> error, bool created)>;

// One hidden view showing "about:blank" when made. Destroying it destroys the view.
class HiddenView {
 public:
  virtual ~HiddenView() = default;
  // Turns the document's own scripts, script dialogs, context menus and developer tools off and
  // starts loading the address; done once the load has started, or with the failure.
  virtual void prepare_and_load(const std::string& url, ViewCompletion done) = 0;
  // Runs a script in the loaded document (also while its own scripts are off).
  virtual void run_script(const std::string& script, ScriptCompletion done) = 0;
  // Prints the document to a PDF file at `file`, without headers or footers.
  virtual void print_to_pdf(const std::filesystem::path& file, const PdfPrintSetup& setup, PrintCompletion done) = 0;
};

class HiddenViews {
 public:
  virtual ~HiddenViews() = default;
  // Makes an invisible view; null with the reason when it cannot be made (for example because a
  // view with that label exists).
  virtual std::unique_ptr<HiddenView> open(const HiddenViewSpec& spec, std::string& error) = 0;
};

// The views in use: null until the shell (or a test) installs them.
std::shared_ptr<HiddenViews> hidden_views();
void set_hidden_views(std::shared_ptr<HiddenViews> implementation);

}  // namespace zarvo
