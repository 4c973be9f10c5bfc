#include "src/lib/core_commands.h"

namespace zarvo {

// Hands the whole launch queue to the page and leaves it empty.
CommandResult take_pending_pdf_paths(CommandContext& ctx) {
  std::vector<std::string> taken;
  {
    auto q = ctx.states.pending_paths->paths.lock();
    taken.swap(*q);
  }
  return CommandResult::ok(taken);
}

}  // namespace zarvo
