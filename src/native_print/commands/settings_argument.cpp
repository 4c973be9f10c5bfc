/*
 * Reads the `settings` argument and rethrows the reader's std::invalid_argument as an ArgError
 * naming it; other exceptions pass unchanged.
 */
#include "src/native_print/commands/native_print_commands.h"

#include <stdexcept>

namespace zarvo {

Settings settings_argument(CommandContext& ctx) {
  const Json& value = ctx.args.value("settings");
  try {
    return read_print_settings(value);
  } catch (const std::invalid_argument& e) {
    throw ArgError("settings", e.what());
  }
}

}  // namespace zarvo
