// Bodies of the share-link commands; each is defined in the file of its name.
#pragma once

#include "src/lib/command.h"

namespace zarvo::share {

CommandResult zip_share_status(CommandContext& ctx);
CommandResult pdf_share_status(CommandContext& ctx);
CommandResult save_zip_share_script(CommandContext& ctx);
CommandResult verify_zip_share(CommandContext& ctx);
CommandResult create_zip_share(CommandContext& ctx);
CommandResult create_pdf_share(CommandContext& ctx);

// The text answered when the script-writing task ends abnormally.
inline constexpr const char* kSaveScriptAborted = "Unable to save the PHP script.";

}  // namespace zarvo::share
