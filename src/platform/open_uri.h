// Shows a folder in the desktop's file manager by launching the folder's own file:// URI with its
// default handler (GIO), never through a shell.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zarvo::platform {

// Nothing on success, else the launcher's error text.
std::optional<std::string> open_folder(const std::filesystem::path& folder);

}  // namespace zarvo::platform
