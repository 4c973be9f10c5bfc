// Choosing and reading the source files of the conversions.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "src/conversion/outcome.h"
#include "src/lib/app_handle.h"
#include "src/lib/command.h"

namespace zarvo {

inline constexpr std::uint64_t kHtmlFileMaxBytes = 20971520;

// The path's extension is "htm" or "html", ASCII case ignored.
bool has_html_extension(const std::string& path);

// The open dialog (several files, one named filter), shown on the UI thread while the caller
// waits; the chosen paths as text, invalid UTF-8 replaced by U+FFFD. A cancelled dialog, or one
// that cannot be shown, gives an empty list.
std::vector<std::string> pick_paths(AppHandle& app, const std::string& filter_name,
                                    const std::vector<std::string>& extensions);

// Office documents: "word", "excel" or "powerpoint" to its three extensions; "Unsupported
// conversion" for any other kind.
Outcome<std::vector<std::string>> office_kind_extensions(const std::string& kind);

// The whole file, or the display text of the file-system error. Only a regular file is read (links
// followed): a FIFO or device named like a document is refused at once, never waited on.
Outcome<Bytes> read_input_file(const std::filesystem::path& path);

// The whole HTML file when its size (links followed) is 1 byte to 20 MB; regular files only.
Outcome<Bytes> read_html_file(const std::filesystem::path& path);

}  // namespace zarvo
