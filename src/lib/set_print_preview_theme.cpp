/*
 * Checks the caller and the theme name, then changes the calling window in two separate UI steps.
 * Each step can fail by not finishing in time or by leaving a text in the shared error string.
 */
#include "src/lib/print_callers.h"
#include "src/lib/print_window.h"
#include "src/lib/print_window_commands.h"
#include "src/lib/ui_call.h"
#include "src/lib/window_host.h"

namespace zarvo {

// Sets the print window's theme: its title bar and frame, and its web view's own settings.
CommandResult set_print_preview_theme(CommandContext& ctx) {
  const std::string theme_text = ctx.args.text("theme");
  if (auto refused = refuse_unless(ctx, kPrintWindow, kRefuseTheme)) return *refused;
  const std::optional<WindowTheme> theme = parse_print_theme(theme_text);
  if (!theme) return CommandResult::fail(kUnknownPrintTheme);
  WindowHost* host = ctx.app.window_host();
  if (!host) return CommandResult::fail("The window system is not available.");
  const std::string window = ctx.call.window;
  std::string error;
  if (!run_on_ui_in_time(ctx.app, [&] { error = host->set_theme(window, *theme); })) return CommandResult::fail(kUiTimeout);
  if (!error.empty()) return CommandResult::fail(error);
  // Reached only when the first step finished with an empty error. If this one fails, the theme
  // set before it stays, as nothing here undoes it.
  if (!run_on_ui_in_time(ctx.app, [&] { error = host->apply_webview_theme(window, *theme); }))
    return CommandResult::fail(kUiTimeout);
  if (!error.empty()) return CommandResult::fail(error);
  return CommandResult::ok(nullptr);
}

}  // namespace zarvo
