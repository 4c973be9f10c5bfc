// The command that reports the four tools' statuses to the page.
#pragma once

#include "src/integrity/tools_context.h"
#include "src/lib/command.h"

namespace zarvo::integrity {

// The JSON array of the four ToolStatus records. An internal failure (an unreadable compiled
// inventory, a failed hashing thread) is thrown and answered "COMPONENT_CHECK_FAILED".
CommandResult inspect_tool_files(CommandContext& ctx, const ToolsContext& context);

}  // namespace zarvo::integrity
