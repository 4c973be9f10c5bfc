// The shell context built at start-up from the compiled-in configuration.
#pragma once

#include <string>
#include <vector>

#include "src/platform/page_assets.h"
#include "src/window_shell/shell.h"

namespace zarvo {

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  platform::WindowSpec main_window;
  const platform::PageAssetTable* assets = nullptr;
  std::vector<std::string> script_hashes;     // sorted "'sha256-…'" texts of the page's scripts
  std::vector<std::uint8_t> default_icon_png;  // the window icon, empty when the page has none
};

// Builds the context; `profile_folder` is where the main window keeps its web profile.
AppContext build_app_context(const platform::PageAssetTable& assets, const std::string& profile_folder);

}  // namespace zarvo
