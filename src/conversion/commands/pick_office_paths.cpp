#include "src/conversion/commands/conversion_commands.h"
#include "src/conversion/inputs/conversion_inputs.h"

namespace zarvo {

// The open dialog for one kind of Office document; answers the chosen paths.
CommandResult pick_office_paths(CommandContext& ctx) {
  std::string kind = ctx.args.text("kind");
  Outcome<std::vector<std::string>> picked = run_blocking([&]() -> Outcome<std::vector<std::string>> {
    Outcome<std::vector<std::string>> extensions = office_kind_extensions(kind);
    if (!extensions.ok()) return extensions;
    return pick_paths(ctx.app, "Office documents", extensions.value());
  });
  if (!picked.ok()) return CommandResult::fail(picked.message());
  return CommandResult::ok(Json(picked.value()));
}

}  // namespace zarvo
