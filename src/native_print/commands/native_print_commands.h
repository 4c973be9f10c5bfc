// Handlers of the native printing commands; register_native_print_commands installs them.
#pragma once

#include <exception>
#include <string>

#include "src/lib/app_handle.h"
#include "src/lib/command.h"
#include "src/lib/managed_states.h"
#include "src/native_print/print_error.h"
#include "src/native_print/print_settings.h"

namespace zarvo {

CommandResult native_printers(CommandContext& ctx);
CommandResult native_printer_capabilities(CommandContext& ctx);
CommandResult native_printer_properties(CommandContext& ctx);
CommandResult native_print_layout(CommandContext& ctx);
CommandResult native_print_pdf(CommandContext& ctx);
CommandResult cancel_native_print(CommandContext& ctx);

// The `settings` argument; a value that does not read fails the command with the reader's text.
Settings settings_argument(CommandContext& ctx);

// Runs a command's printing work: a PrintError answers its text, any other failure the runtime's
// description of it.
template <typename F>
CommandResult run_print_work(F&& work) {
  try {
    return work();
  } catch (const PrintError& e) {
    return CommandResult::fail(e.what());
  } catch (const std::exception& e) {
    return CommandResult::fail(std::string("blocking task failed: ") + e.what());
  }
}

}  // namespace zarvo
