// Bodies of the output folder and ZIP tool input commands; each is defined in the file of its name.
#pragma once

#include "src/lib/command.h"

namespace zarvo {

CommandResult output_folder(CommandContext& ctx);
CommandResult choose_output_folder(CommandContext& ctx);
CommandResult zip_inputs(CommandContext& ctx);
CommandResult pick_zip_inputs(CommandContext& ctx);
CommandResult read_zip_input(CommandContext& ctx);
CommandResult save_zip_as(CommandContext& ctx);

}  // namespace zarvo
