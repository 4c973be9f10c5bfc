#pragma once

#include <string>
#include <vector>

#include "src/app/app_context.h"
#include "src/lib/managed_states.h"
#include "src/window_shell/shell.h"

namespace zarvo {

// Runs once the main window exists: its icon, the forwarded shortcuts, and the PDF paths of the
// program's own command line queued for the page. Answers false with the reason when start-up
// must fail.
bool setup_app(platform::Shell& shell, const AppContext& context, ManagedStates& states,
               const std::vector<std::string>& args, std::string& error);

}  // namespace zarvo
