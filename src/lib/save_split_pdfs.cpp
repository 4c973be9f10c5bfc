#include "src/lib/batch_outputs.h"
#include "src/lib/core_commands.h"

namespace zarvo {

// Several PDF outputs into a new folder inside a folder the user picks.
CommandResult save_split_pdfs(CommandContext& ctx) {
  return save_outputs_into_new_folder(ctx, "Choose folder for split PDFs", false);
}

}  // namespace zarvo
