#include "conversion/inputs/conversion_inputs.h"

#include <sys/stat.h>

#include <cerrno>

#include "conversion/file_extension.h"
#include "conversion/process/files.h"
#include "conversion/process/io_error.h"
#include "lib/file_io.h"
#include "lib/ui_dialogs.h"

namespace zarvo {

bool has_html_extension(const std::string& path) {
  std::optional<std::string> extension = file_extension(path);
  if (!extension) return false;
  std::string lower = ascii_lower(*extension);
  return lower == "htm" || lower == "html";
}

std::vector<std::string> pick_paths(AppHandle& app, const std::string& filter_name,
                                    const std::vector<std::string>& extensions) {
  OpenDialogRequest request;
  request.filters.push_back(DialogFilter{filter_name, extensions});
  request.multiple = true;
  std::vector<std::filesystem::path> chosen = show_open_dialog(app, request);
  std::vector<std::string> out;
  for (const std::filesystem::path& path : chosen) {
    out.push_back(path_text(path));
  }
  return out;
}

Outcome<std::vector<std::string>> office_kind_extensions(const std::string& kind) {
  if (kind == "word") return std::vector<std::string>{"doc", "docx", "odt"};
  if (kind == "excel") return std::vector<std::string>{"xls", "xlsx", "ods"};
  if (kind == "powerpoint") return std::vector<std::string>{"ppt", "pptx", "odp"};
  return Message{"Unsupported conversion"};
}

Outcome<Bytes> read_input_file(const std::filesystem::path& path) {
  // A path with a NUL byte would name a different, shorter path in every system call.
  if (has_nul(path.native())) return Message{kNulInPathText};
  try {
    return read_whole_file(path);
  } catch (const std::exception& e) {
    return Message{io_error_text(e)};
  }
}

Outcome<Bytes> read_html_file(const std::filesystem::path& path) {
  if (has_nul(path.native())) return Message{kNulInPathText};
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return Message{last_os_error_text()};
  if (st.st_size < 1 || static_cast<std::uint64_t>(st.st_size) > kHtmlFileMaxBytes)
    return Message{"HTML file must be between 1 byte and 20 MB."};
  return read_input_file(path);
}

}  // namespace zarvo
