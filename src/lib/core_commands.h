// Bodies of the core commands; each is defined in the file of its name.
#pragma once

#include "lib/command.h"
#include "lib/managed_states.h"
#include "lib/app_handle.h"

namespace zarvo {

CommandResult take_pending_pdf_paths(CommandContext& ctx);
CommandResult quit_zarvo_pdf(CommandContext& ctx);

}  // namespace zarvo
