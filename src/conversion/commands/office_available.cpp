#include "src/conversion/commands/conversion_commands.h"
#include "src/conversion/office/office_locator.h"

namespace zarvo {

// Whether an office suite can be found; never fails.
CommandResult office_available_command(CommandContext&) { return CommandResult::ok(office_available()); }

}  // namespace zarvo
