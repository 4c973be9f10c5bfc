/*
 * Asks the user for a target, then writes by one of two routes, depending on whether something
 * already exists there. The writing starts only after the guard has passed.
 */
#include <sys/stat.h>

#include "src/lib/core_commands.h"
#include "src/lib/file_io.h"
#include "src/lib/output_folder_setting.h"
#include "src/lib/pdf_files.h"
#include "src/lib/ui_dialogs.h"

namespace zarvo {

// Saves the document under a name the user picks; null when the dialog is cancelled.
CommandResult save_pdf_as(CommandContext& ctx) {
  std::string suggested = ctx.args.text("suggestedName");
  ByteArg bytes = ctx.args.byte_arg("bytes");
  std::vector<std::string> protected_paths = ctx.args.opt_text_list("protectedPaths").value_or(std::vector<std::string>{});

  SaveDialogRequest request = output_folder_dialog().save({{"PDF documents", {"pdf"}}}, default_save_name(suggested));
  std::optional<std::filesystem::path> chosen = show_save_dialog(ctx.app, request);
  if (!chosen) return CommandResult::ok(nullptr);
  std::filesystem::path target = with_extension(*chosen, "pdf");

  // The guard runs after the extension step because this final path, not the one picked in the
  // dialog, is written and answered.
  if (auto error = guard_protected_output(target, protected_paths)) return CommandResult::fail(*error);

  struct stat st;
  // stat follows symbolic links, so a link to an existing file takes the overwrite route.
  if (::stat(target.c_str(), &st) == 0) {
    if (auto error = save_pdf_over_original(target.native(), bytes)) return CommandResult::fail(*error);
  } else if (auto error = save_pdf_as_new_file(target, bytes)) {
    return CommandResult::fail("Unable to save PDF: " + *error);
  }
  return CommandResult::ok(path_text(target));
}

}  // namespace zarvo
