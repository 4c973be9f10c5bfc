#include "src/conversion/inputs/conversion_inputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "src/conversion/file_extension.h"
#include "src/conversion/process/files.h"
#include "src/conversion/process/io_error.h"
#include "src/lib/file_io.h"
#include "src/lib/text_rules.h"
#include "src/lib/ui_dialogs.h"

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

namespace {

// The whole regular file at `path`. `check_size` may first refuse it by the size its metadata
// gives (links followed); anything that is not a regular file is refused before it is read.
template <typename SizeCheck>
Outcome<Bytes> read_regular_input(const std::filesystem::path& path, SizeCheck check_size) {
  // A path with a NUL byte would name a different, shorter path in every system call.
  if (has_nul(path.native())) return Message{kNulInPathText};
  int fd = -1;
  try {
    struct stat st{};
    fd = open_without_blocking(path, st);
    std::optional<Message> refused = check_size(static_cast<std::uint64_t>(st.st_size));
    if (refused) {
      ::close(fd);
      return *refused;
    }
    // Checked on the opened descriptor: a FIFO, a device or a file that the kernel makes up as it
    // is read (/proc, /sys) is never read.
    if (!S_ISDIR(st.st_mode) && !is_ordinary_file(fd, st)) {
      ::close(fd);
      return Message{kNotRegularFileText};
    }
    require_regular_file(st);
    Bytes bytes = read_to_end(fd, static_cast<std::size_t>(st.st_size));
    ::close(fd);
    return bytes;
  } catch (const std::exception& e) {
    if (fd >= 0) ::close(fd);
    return Message{io_error_text(e)};
  }
}

}  // namespace

Outcome<Bytes> read_input_file(const std::filesystem::path& path) {
  return read_regular_input(path, [](std::uint64_t) { return std::optional<Message>(); });
}

Outcome<Bytes> read_html_file(const std::filesystem::path& path) {
  return read_regular_input(path, [](std::uint64_t size) {
    if (size < 1 || size > kHtmlFileMaxBytes) return std::optional<Message>(Message{"HTML file must be between 1 byte and 20 MB."});
    return std::optional<Message>();
  });
}

}  // namespace zarvo
