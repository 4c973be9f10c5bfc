#include "src/lib/core_commands.h"
#include "src/lib/file_io.h"
#include "src/lib/ui_dialogs.h"

namespace zarvo {

// An open dialog for a converter's inputs: images, or PDFs.
CommandResult pick_converter_paths(CommandContext& ctx) {
  bool images = ctx.args.boolean("images");
  OpenDialogRequest request;
  request.multiple = true;
  if (images)
    request.filters = {{"JPG / PNG images", {"jpg", "jpeg", "png"}}};
  else
    request.filters = {{"PDF documents", {"pdf"}}};
  Json paths = Json::array();
  for (const auto& p : show_open_dialog(ctx.app, request)) paths.push_back(path_text(p));
  return CommandResult::ok(std::move(paths));
}

}  // namespace zarvo
