#include "src/lib/print_callers.h"
#include "src/native_print/commands/native_print_commands.h"
#include "src/native_print/printers.h"

namespace zarvo {

// Papers, trays, colour and duplex of one printer and the settings a job starts from.
CommandResult native_printer_capabilities(CommandContext& ctx) {
  const std::string printer = ctx.args.text("printer");
  if (auto refused = refuse_unless(ctx, kPrintWindow, kRefusePrintWindowOnly)) return *refused;
  PrintState& state = *ctx.states.print_state;
  return run_print_work([&] { return CommandResult::ok_ordered(read_printer_capabilities(state, printer)); });
}

}  // namespace zarvo
