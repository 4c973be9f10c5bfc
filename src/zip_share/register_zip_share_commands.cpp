/*
 * Binds the names of the share commands to their handlers in the given table, so that a command
 * looked up by name runs the matching function in zarvo::share.
 */
#include "src/lib/command_table.h"
#include "src/zip_share/zip_share_commands.h"

namespace zarvo {

void register_zip_share_commands(CommandTable& table) {
  table.set("zip_share_status", share::zip_share_status);
  table.set("pdf_share_status", share::pdf_share_status);
  table.set("save_zip_share_script", share::save_zip_share_script, share::kSaveScriptAborted);
  table.set("verify_zip_share", share::verify_zip_share);
  table.set("create_zip_share", share::create_zip_share);
  table.set("create_pdf_share", share::create_pdf_share);
}

}  // namespace zarvo
