#include "src/lib/print_callers.h"
#include "src/lib/print_window_commands.h"
#include "src/lib/app_handle.h"
#include "src/lib/window_host.h"

namespace zarvo {

// Asks the print window to close the ordinary way; while a job prints the window refuses and its
// page receives "native-print-close-requested". Runs on the UI thread.
CommandResult close_print_preview(CommandContext& ctx) {
  if (auto refused = refuse_unless(ctx, kPrintWindow, kRefuseClosePreview)) return *refused;
  WindowHost* host = ctx.app.window_host();
  if (!host) return CommandResult::fail("The window system is not available.");
  if (std::string e = host->request_close(ctx.call.window); !e.empty()) return CommandResult::fail(e);
  return CommandResult::ok(nullptr);
}

}  // namespace zarvo
