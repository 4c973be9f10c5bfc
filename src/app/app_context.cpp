/*
 * Gathers the compiled-in identity, window settings and script hashes into one AppContext, from
 * which run() creates the shell and the main window. The asset table is kept by pointer, so it
 * must outlive the context. An icon that is missing or cannot be decompressed leaves the icon
 * bytes empty and does not stop the start.
 */
#include "src/app/app_context.h"

#include "shell/app_config.h"

namespace zarvo {

AppContext build_app_context(const platform::PageAssetTable& assets, const std::string& profile_folder) {
  AppContext ctx;
  ctx.product_name = config::kProductName;
  ctx.version = config::kVersion;
  ctx.identifier = config::kIdentifier;
  ctx.assets = &assets;
  for (std::size_t i = 0; i < assets.script_hash_count; ++i) ctx.script_hashes.emplace_back(assets.script_hashes[i]);

  platform::WindowSpec& w = ctx.main_window;
  w.label = config::kMainWindowLabel;
  w.title = config::kMainWindowTitle;
  w.page = "index.html";
  w.width = config::kMainWindowWidth;
  w.height = config::kMainWindowHeight;
  w.min_width = config::kMainWindowMinWidth;
  w.min_height = config::kMainWindowMinHeight;
  // GdkRGBA channels run from 0 to 1, so 243 becomes about 0.953.
  w.background = GdkRGBA{config::kBackground[0] / 255.0, config::kBackground[1] / 255.0,
                         config::kBackground[2] / 255.0, config::kBackground[3] / 255.0};
  w.profile_folder = profile_folder;

  // The window icon is the page's favicon, the same artwork as the application icon.
  if (const auto* icon = platform::find_page_asset(assets, "/branding/favicon.png"))
    if (auto png = platform::decompress_asset(*icon)) ctx.default_icon_png = std::move(*png);
  return ctx;
}

}  // namespace zarvo
