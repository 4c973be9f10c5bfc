#include "src/lib/print_callers.h"
#include "src/native_print/commands/native_print_commands.h"
#include "src/native_print/printers.h"
#include "src/native_print/sheet_geometry.h"

namespace zarvo {

// The sheet and its printable area for the settings, measured on a device made with the job's
// own driver settings; a job may be running meanwhile.
CommandResult native_print_layout(CommandContext& ctx) {
  const Settings settings = settings_argument(ctx);
  if (auto refused = refuse_unless(ctx, kPrintWindow, kRefusePrintWindowOnly)) return *refused;
  PrintState& state = *ctx.states.print_state;
  return run_print_work([&] {
    if (auto invalid = validate_print_settings(settings)) return CommandResult::fail(*invalid);
    PrinterSetup setup = apply_print_settings(state, settings);
    std::unique_ptr<PrintDevice> device = create_printer_device(setup);
    return CommandResult::ok_ordered(sheet_layout_json(read_paper_geometry(*device)));
  });
}

}  // namespace zarvo
