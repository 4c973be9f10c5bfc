/*
 * Runs the tool checks and answers their statuses as one JSON array, keeping the order in which
 * inspect_tools returns them.
 */
#include "src/integrity/inspect_tool_files.h"

#include "src/integrity/inspect_tools.h"

namespace zarvo::integrity {

CommandResult inspect_tool_files(CommandContext& ctx, const ToolsContext& context) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const ToolStatus& status : inspect_tools(ctx.app, context)) out.push_back(to_json(status));
  return CommandResult::ok_ordered(out);
}

}  // namespace zarvo::integrity
