// Handlers of the native reader commands; register_native_reader_commands installs them.
#pragma once

#include "src/lib/command.h"
#include "src/lib/command_table.h"

namespace zarvo {

CommandResult open_native_reader(CommandContext& ctx);
CommandResult render_native_reader(CommandContext& ctx);
CommandResult cancel_native_reader(CommandContext& ctx);
CommandResult close_native_reader(CommandContext& ctx);

void register_native_reader_commands(CommandTable& table);

}  // namespace zarvo
