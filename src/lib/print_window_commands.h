// Handlers of the print window and print document commands; register_print_window_commands
// installs them.
#pragma once

#include "src/lib/command.h"

namespace zarvo {

CommandResult open_print_preview(CommandContext& ctx);
CommandResult close_print_preview(CommandContext& ctx);
CommandResult set_print_preview_theme(CommandContext& ctx);
CommandResult set_print_document(CommandContext& ctx);
CommandResult fail_print_document(CommandContext& ctx);
CommandResult print_document_info(CommandContext& ctx);
CommandResult take_print_job(CommandContext& ctx);

}  // namespace zarvo
