#include "src/lib/batch_outputs.h"
#include "src/lib/core_commands.h"

namespace zarvo {

// Several outputs of any accepted kind into a new folder inside a folder the user picks.
CommandResult save_converter_outputs(CommandContext& ctx) {
  return save_outputs_into_new_folder(ctx, "Choose folder for converted files", true);
}

}  // namespace zarvo
