#include "src/lib/managed_states.h"
#include "src/lib/print_callers.h"
#include "src/lib/print_window_commands.h"

namespace zarvo {

// The pending document's PDF as a binary answer; the document keeps it, so every call answers
// the same bytes until the document is replaced.
CommandResult take_print_job(CommandContext& ctx) {
  if (auto refused = refuse_unless(ctx, kPrintWindow, kRefuseTakeJob)) return *refused;
  auto document = ctx.states.print_job->document.lock();
  if (!*document) return CommandResult::fail("No pending print document");
  const PrintDocument& d = **document;
  if (d.data->empty()) return CommandResult::fail(d.error ? *d.error : "Print document is still being prepared");
  return CommandResult::raw(*d.data);
}

}  // namespace zarvo
