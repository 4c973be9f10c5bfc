#include "lib/core_commands.h"

#include "lib/command_table.h"

namespace zarvo {

void register_core_commands(CommandTable& table) {
  table.set("take_pending_pdf_paths", take_pending_pdf_paths);
  table.set("quit_zarvo_pdf", quit_zarvo_pdf);
}

}  // namespace zarvo
