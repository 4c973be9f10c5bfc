#include "src/lib/core_commands.h"

namespace zarvo {

// The page has finished its own close routine: end the event loop with exit code 0.
CommandResult quit_zarvo_pdf(CommandContext& ctx) {
  ctx.app.exit(0);
  return CommandResult::ok(nullptr);
}

}  // namespace zarvo
