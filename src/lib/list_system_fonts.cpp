#include <stdexcept>

#include "src/lib/core_commands.h"
#include "src/platform/fonts.h"

namespace zarvo {

// The installed font families for the annotation editor.
CommandResult list_system_fonts(CommandContext&) {
  try {
    return CommandResult::ok(platform::list_font_families());
  } catch (const std::runtime_error& e) {
    return CommandResult::fail(e.what());
  }
}

}  // namespace zarvo
