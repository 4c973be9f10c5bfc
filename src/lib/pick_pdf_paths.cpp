#include "src/lib/core_commands.h"
#include "src/lib/file_io.h"
#include "src/lib/ui_dialogs.h"

namespace zarvo {

// An open dialog for several PDF files; an empty list when cancelled.
CommandResult pick_pdf_paths(CommandContext& ctx) {
  OpenDialogRequest request;
  request.filters = {{"PDF documents", {"pdf"}}};
  request.multiple = true;
  Json paths = Json::array();
  for (const auto& p : show_open_dialog(ctx.app, request)) paths.push_back(path_text(p));
  return CommandResult::ok(std::move(paths));
}

}  // namespace zarvo
