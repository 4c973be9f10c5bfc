// Bodies of the core commands; each is defined in the file of its name.
#pragma once

#include "src/lib/command.h"
#include "src/lib/managed_states.h"
#include "src/lib/app_handle.h"

namespace zarvo {

CommandResult take_pending_pdf_paths(CommandContext& ctx);
CommandResult quit_zarvo_pdf(CommandContext& ctx);

// PDF files (src/lib)
CommandResult read_pdf_path(CommandContext& ctx);
CommandResult pick_pdf_paths(CommandContext& ctx);
CommandResult save_pdf_path(CommandContext& ctx);
CommandResult save_pdf_as(CommandContext& ctx);
// Fonts, exports, result folder (src/lib)
CommandResult list_system_fonts(CommandContext& ctx);
CommandResult save_export_as(CommandContext& ctx);
CommandResult open_result_folder(CommandContext& ctx);
// Split and converted outputs (src/lib)
CommandResult save_split_pdfs(CommandContext& ctx);
CommandResult save_converter_outputs(CommandContext& ctx);
CommandResult pick_converter_paths(CommandContext& ctx);
CommandResult read_converter_path(CommandContext& ctx);

}  // namespace zarvo
