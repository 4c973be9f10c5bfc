#include "src/lib/print_callers.h"
#include "src/lib/ui_call.h"
#include "src/lib/window_host.h"
#include "src/native_print/commands/native_print_commands.h"
#include "src/native_print/printer_properties.h"

namespace zarvo {

// The printer's properties dialog over the print window; answers the printer's capabilities
// afterwards, which report an accepted dialog's choices.
CommandResult native_printer_properties(CommandContext& ctx) {
  const Settings settings = settings_argument(ctx);
  if (auto refused = refuse_unless(ctx, kPrintWindow, kRefusePrintWindowOnly)) return *refused;
  PrintState& state = *ctx.states.print_state;
  if (state.printing.load()) return CommandResult::fail("A print job is running.");
  // The dialog needs the print window as its owner.
  WindowHost* host = ctx.app.window_host();
  if (!host) return CommandResult::fail("The print window is not available.");
  bool owner = false;
  if (!run_on_ui_in_time(ctx.app, [&] { owner = host->native_window(kPrintWindow) != nullptr; }))
    return CommandResult::fail(kUiTimeout);
  if (!owner) return CommandResult::fail("The print window is not available.");
  return run_print_work(
      [&] { return CommandResult::ok_ordered(show_printer_properties(ctx.app, state, settings, kPrintWindow)); });
}

}  // namespace zarvo
