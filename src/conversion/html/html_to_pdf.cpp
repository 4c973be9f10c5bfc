/*
 * Takes one HTML document through a fixed sequence: check the input, create the work folder,
 * settle which file to load, open the hidden renderer, load, run the readiness script, poll,
 * print, and read the PDF back. A step starts only after the one before it has succeeded, and a
 * failure returns its message. The cancel flag is read once up front and then in the waits for the
 * renderer's answers, not during the file work.
 */
#include "src/conversion/html/html_to_pdf.h"

#include <glib.h>
#include <unistd.h>

#include "src/conversion/html/hidden_renderer.h"
#include "src/conversion/inputs/conversion_inputs.h"
#include "src/conversion/process/files.h"
#include "src/conversion/process/io_error.h"
#include "src/conversion/process/work_dir.h"
#include "src/lib/file_io.h"

namespace zarvo {

namespace fs = std::filesystem;

// The id becomes part of a folder name and of the window's label, so path separators, dots and
// spaces must not get through.
bool valid_html_job_id(const std::string& job_id) {
  if (job_id.empty() || job_id.size() > 80) return false;
  for (char c : job_id) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

namespace {

// The file address of an absolute path; none for a path that has none.
std::optional<std::string> file_url_of(const fs::path& path) {
  // GLib escapes the path and hands over the new string, which is copied and then freed. It
  // returns null for a path that is not absolute.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return std::nullopt;
  std::string url = uri;
  g_free(uri);
  return url;
}

// Waits until the readiness expression answers "ready"; "missing", a spent budget or a failed
// run answer their message.
Status wait_until_ready(const HiddenRendererWindow& window, const CancelFlag& cancel, const HtmlLimits& limits) {
  const auto budget_start = std::chrono::steady_clock::now();
  for (;;) {
    Outcome<std::string> state = run_renderer_script(window, kHtmlReadinessExpression, cancel, limits.script);
    if (!state.ok()) return Message{state.message()};
    // The script's value arrives as JSON text, so the quotation marks belong to the compared
    // string. Any other answer, such as "waiting", leads to another poll.
    if (state.value() == "\"missing\"") return Message{kHtmlMissingResources};
    if (state.value() == "\"ready\"") return success();
    // Tested only after a poll, so at least one poll runs and a late "ready" still counts. The
    // budget does not shorten a running poll: with the default limits, one begun at 29 s may
    // itself wait 30 s, ending near 59 s.
    if (std::chrono::steady_clock::now() - budget_start > limits.readiness) return Message{kHtmlNotSettled};
    renderer_poll_pause();
  }
}

}  // namespace

Outcome<Bytes> convert_html_to_pdf(AppHandle& app, const std::string& job_id, const Bytes& bytes,
                                   const std::optional<std::string>& source_path, const HtmlSettings& settings,
                                   const CancelFlag& cancel, const HtmlLimits& limits) {
  Outcome<std::pair<double, double>> page = html_page_size(settings);
  if (!page.ok()) return Message{page.message()};
  // Applies to `bytes` even when source_path is given, although the renderer then loads that file
  // and these bytes are not written anywhere.
  if (bytes.empty() || bytes.size() > kHtmlMaxBytes) return Message{"HTML file must be between 1 byte and 20 MB."};
  if (!valid_html_job_id(job_id)) return Message{"Invalid HTML conversion job"};
  if (cancel->load()) return Message{kHtmlCancelled};

  // Destroyed in reverse order: the window goes before the work folder is removed.
  std::optional<ConversionWorkDir> work;
  std::optional<HiddenRendererWindow> window;

  try {
    // Made absolute because file_url_of can only build an address from an absolute path.
    fs::path folder = fs::absolute(fs::temp_directory_path()) /
                      (kHtmlWorkPrefix + std::to_string(::getpid()) + "-" + job_id);
    work.emplace(ConversionWorkDir::create(folder));
  } catch (const std::exception& e) {
    return Message{io_error_text(e)};
  }

  fs::path document;
  if (!source_path) {
    document = work->path() / "document.html";
    try {
      write_whole_file(document, bytes);
    } catch (const std::exception& e) {
      return Message{io_error_text(e)};
    }
  } else {
    // A path with a NUL byte would name a different, shorter path in every system call.
    if (has_nul(*source_path) || !has_html_extension(*source_path) || !is_existing_file(*source_path))
      return Message{"Choose an existing HTML file."};
    try {
      // Resolves symbolic links, so the document's relative links are looked up beside the real
      // file and not beside a link to it.
      document = fs::canonical(*source_path);
    } catch (const std::exception& e) {
      return Message{io_error_text(e)};
    }
  }

  std::optional<std::string> document_url = file_url_of(document);
  if (!document_url) return Message{"Invalid HTML file location"};

  Outcome<OpenedRenderer> opened = open_hidden_renderer(app, job_id, *document_url);
  if (!opened.ok()) return Message{opened.message()};
  window.emplace(std::move(opened.value().window));
  AnswerReceiver page_loaded = std::move(opened.value().page_loaded);

  AnswerReceiver prepared = prepare_renderer_webview(*window, *document_url);
  if (Outcome<std::string> r = await_renderer_result(prepared, cancel, limits.prepare); !r.ok())
    return Message{r.message()};
  // The channel queues its answers, so a load that finished before this wait began is still seen.
  if (Outcome<std::string> r = await_renderer_result(page_loaded, cancel, limits.page_load); !r.ok())
    return Message{r.message()};

  // The readiness script's answer is not looked at; the readiness budget starts when it arrives.
  Outcome<std::string> started =
      run_renderer_script(*window, html_readiness_script(settings, page.value()), cancel, limits.script);
  if (!started.ok()) return Message{started.message()};
  if (Status ready = wait_until_ready(*window, cancel, limits); !ready.ok()) return Message{ready.message()};

  const fs::path result = work->path() / "result.pdf";
  // The paper is passed in portrait order with the turn as a separate flag, whereas
  // html_readiness_script swaps the sides itself.
  PdfPrintSetup setup{page.value().first, page.value().second, settings.landscape, settings.margin_mm,
                      settings.background};
  AnswerReceiver printed = print_renderer_to_pdf(*window, result, setup);
  if (Outcome<std::string> r = await_renderer_result(printed, cancel, limits.print); !r.ok())
    return Message{r.message()};

  Bytes pdf;
  try {
    pdf = read_whole_file(result);
  } catch (const std::exception& e) {
    return Message{io_error_text(e)};
  }
  // A successful print answer says only that a file was created, so its content is checked before
  // it is returned.
  if (!looks_like_pdf(pdf)) return Message{"Invalid HTML PDF result"};
  return pdf;
}

}  // namespace zarvo
