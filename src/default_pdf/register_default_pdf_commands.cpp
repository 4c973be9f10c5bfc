/*
 * Enters the default PDF commands in the command table, the status check with its own failure
 * text.
 */
#include "src/default_pdf/default_pdf_commands.h"
#include "src/lib/command_table.h"

namespace zarvo {

void register_default_pdf_commands(CommandTable& table) {
  table.set("open_pdf_default_settings", open_pdf_default_settings);
  table.set("pdf_default_status", pdf_default_status, kDefaultPdfCheckFailed);
}

}  // namespace zarvo
