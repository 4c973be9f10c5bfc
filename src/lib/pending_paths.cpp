/*
 * Filters command-line arguments down to existing PDF files, and passes those of a later start to
 * the running program. Accepted paths are both queued and emitted as an event, and then a window
 * is brought forward even if no path was accepted.
 */
#include "src/lib/pending_paths.h"

#include <sys/stat.h>

#include <glib.h>

#include <filesystem>

#include "shell/app_config.h"

namespace zarvo {

std::string path_text(const std::string& raw) {
  // GLib returns a newly allocated string, which must be released with g_free once copied.
  gchar* valid = g_utf8_make_valid(raw.data(), static_cast<gssize>(raw.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

namespace {
bool has_pdf_extension(const std::filesystem::path& p) {
  std::string name = p.filename().string();
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;  // ".pdf" alone has no extension
  std::string ext = name.substr(dot + 1);
  return ext.size() == 3 && g_ascii_strcasecmp(ext.c_str(), "pdf") == 0;
}
}  // namespace

std::optional<std::string> pdf_path_from_argument(const std::string& cwd, const std::string& argument) {
  if (argument.empty() || argument.find('\0') != std::string::npos) return std::nullopt;
  std::filesystem::path p(argument);
  // Joined onto the caller's cwd because a later start may run in another folder than this
  // process.
  if (!p.is_absolute()) p = std::filesystem::path(cwd) / p;
  if (!has_pdf_extension(p)) return std::nullopt;
  struct stat st;
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return path_text(p.string());
}

std::vector<std::string> collect_pending_paths(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> out;
  // Index 0 is the program: {"zarvo", "a.pdf", "b.txt"} yields at most the path of a.pdf.
  for (std::size_t i = 1; i < args.size(); ++i)
    if (auto p = pdf_path_from_argument(cwd, args[i])) out.push_back(std::move(*p));
  return out;
}

void on_second_instance(AppHandle& app, PendingPaths& pending, const std::vector<std::string>& args,
                        const std::string& cwd) {
  auto paths = collect_pending_paths(args, cwd);
  if (!paths.empty()) {
    {
      // The inner scope releases the queue lock before the event is emitted.
      auto q = pending.paths.lock();
      q->insert(q->end(), paths.begin(), paths.end());
    }
    app.emit_all(kOpenFilesEvent, paths);
  }
  // The print window goes first because the document window stays disabled while it exists.
  if (app.window_exists(config::kPrintWindowLabel))
    app.focus_window(config::kPrintWindowLabel);
  else
    app.restore_show_focus_window(config::kMainWindowLabel);
}

}  // namespace zarvo
