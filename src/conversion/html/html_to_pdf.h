// HTML to PDF: one document laid out and printed by the hidden renderer.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "src/conversion/html/html_settings.h"
#include "src/conversion/outcome.h"
#include "src/lib/app_handle.h"
#include "src/lib/command.h"
#include "src/lib/managed_states.h"

namespace zarvo {

using namespace std::chrono_literals;

// Time limits of the waits. The program always uses the defaults; tests pass shorter ones.
struct HtmlLimits {
  std::chrono::milliseconds prepare = 30s;    // the view is prepared and the load has started
  std::chrono::milliseconds page_load = 30s;  // the document has loaded
  std::chrono::milliseconds script = 30s;     // one run of the readiness script or expression
  std::chrono::milliseconds readiness = 30s;  // images and fonts settle, from the readiness script on
  std::chrono::milliseconds print = 60s;      // the PDF file is printed
};

inline constexpr HtmlLimits kHtmlLimits{};
inline constexpr std::uint64_t kHtmlMaxBytes = 20971520;
inline constexpr const char* kHtmlWorkPrefix = "zarvo-html-";
inline constexpr const char* kHtmlMissingResources =
    "Some HTML images or stylesheets could not be loaded. Keep linked files beside the HTML document.";
inline constexpr const char* kHtmlNotSettled = "HTML images or fonts did not finish loading.";

// The job id is 1 to 80 ASCII letters, digits and "-".
bool valid_html_job_id(const std::string& job_id);

// Converts the document (`bytes`, or the .htm/.html file at `source_path`, loaded where it lies so
// that the files it links to are found) into PDF bytes, or answers a message. The work folder
// "zarvo-html-<pid>-<job id>" in the temporary folder and the hidden window are gone on return.
Outcome<Bytes> convert_html_to_pdf(AppHandle& app, const std::string& job_id, const Bytes& bytes,
                                   const std::optional<std::string>& source_path, const HtmlSettings& settings,
                                   const CancelFlag& cancel, const HtmlLimits& limits = kHtmlLimits);

}  // namespace zarvo
