// Whether the desktop's default PDF application is this program.
#pragma once

#include <filesystem>
#include <string>

namespace zarvo {

// The program's desktop entry and executable file name, and the display names it goes by.
inline constexpr const char* kOwnDesktopEntry = "zarvo-pdf.desktop";
inline constexpr const char* kOwnExecutableName = "zarvo-pdf";

// True when the handler is our own: its desktop entry is ours; or its executable and the running
// program resolve to the same file; or its executable is named "zarvo-pdf" (any ASCII case) and
// its display name is one of the program's names (any ASCII case).
bool is_own_pdf_handler(const std::string& desktop_id, const std::string& executable, const std::string& friendly_name,
                        const std::filesystem::path& running_program);

}  // namespace zarvo
