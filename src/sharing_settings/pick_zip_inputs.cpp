#include "src/lib/file_io.h"
#include "src/lib/ui_dialogs.h"
#include "src/sharing_settings/sharing_settings_commands.h"

namespace zarvo {

// An open dialog for the ZIP tool's PDF and image inputs; an empty list when cancelled.
CommandResult pick_zip_inputs(CommandContext& ctx) {
  OpenDialogRequest request;
  request.multiple = true;
  request.filters = {
      {"PDF and image files", {"pdf", "jpg", "jpeg", "png", "webp", "gif", "bmp", "tif", "tiff", "heic", "avif"}}};
  Json paths = Json::array();
  for (const auto& p : show_open_dialog(ctx.app, request)) {
    if (!is_valid_utf8(p.native())) return CommandResult::fail("path contains invalid UTF-8 characters");
    paths.push_back(p.native());
  }
  return CommandResult::ok(std::move(paths));
}

}  // namespace zarvo
