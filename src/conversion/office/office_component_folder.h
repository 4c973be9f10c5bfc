// Where the optional office component lives once installed.
#pragma once

#include <filesystem>
#include <optional>

namespace zarvo {

inline constexpr const char* kOfficeComponentVersion = "26.8.1";

// The per-user data folder joined with "components" and "LibreOffice-" plus the component version;
// none when the per-user data folder cannot be determined. Tests nothing and creates nothing, not
// even the per-user data folder.
std::optional<std::filesystem::path> office_component_folder();

}  // namespace zarvo
