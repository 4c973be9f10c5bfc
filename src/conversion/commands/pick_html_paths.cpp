#include "src/conversion/commands/conversion_commands.h"
#include "src/conversion/inputs/conversion_inputs.h"

namespace zarvo {

// The open dialog for HTML documents; answers the chosen paths.
CommandResult pick_html_paths(CommandContext& ctx) {
  Outcome<std::vector<std::string>> picked = run_blocking(
      [&]() -> Outcome<std::vector<std::string>> { return pick_paths(ctx.app, "HTML documents", {"html", "htm"}); });
  if (!picked.ok()) return CommandResult::fail(picked.message());
  return CommandResult::ok(Json(picked.value()));
}

}  // namespace zarvo
