#include "src/lib/print_callers.h"
#include "src/native_print/commands/native_print_commands.h"
#include "src/native_print/printers.h"

namespace zarvo {

// The printers of the print system, sorted, with the default and each one's status.
CommandResult native_printers(CommandContext& ctx) {
  if (auto refused = refuse_unless(ctx, kPrintWindow, kRefusePrintWindowOnly)) return *refused;
  return run_print_work([] { return CommandResult::ok_ordered(printers_json(list_printers())); });
}

}  // namespace zarvo
