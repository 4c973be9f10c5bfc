// Known folders on the desktop (XDG base directories and user dirs).
#pragma once

#include <filesystem>
#include <optional>

namespace zarvo::platform {

// $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path user_data_home();
// $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path user_config_home();
// $XDG_RUNTIME_DIR when it is set and absolute.
std::optional<std::filesystem::path> user_runtime_dir();
// The user's Downloads folder from user-dirs.dirs, else ~/Downloads.
std::filesystem::path downloads_folder();

}  // namespace zarvo::platform
