#include "src/lib/print_callers.h"
#include "src/native_print/commands/native_print_commands.h"

namespace zarvo {

// Asks the running job to stop; the job answers "PRINT_CANCELLED" once it notices. A request
// while no job runs stays until the next job is accepted, which clears it.
CommandResult cancel_native_print(CommandContext& ctx) {
  if (auto refused = refuse_unless(ctx, kPrintWindow, kRefusePrintWindowOnly)) return *refused;
  ctx.states.print_state->cancel_requested.store(true);
  return CommandResult::ok(nullptr);
}

}  // namespace zarvo
