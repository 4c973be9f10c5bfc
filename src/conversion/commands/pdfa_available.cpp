#include "src/conversion/commands/conversion_commands.h"
#include "src/conversion/pdfa/pdfa_runtime.h"

namespace zarvo {

// Whether the office suite, the PDF/A validator and a Java launcher can all be found.
CommandResult pdfa_available_command(CommandContext&) { return CommandResult::ok(pdfa_available()); }

}  // namespace zarvo
