#include "src/lib/batch_outputs.h"
#include "src/lib/core_commands.h"
#include "src/lib/file_io.h"
#include "src/lib/office_package.h"
#include "src/lib/output_folder_setting.h"
#include "src/lib/pdf_files.h"
#include "src/lib/storage.h"
#include "src/lib/temp_names.h"
#include "src/lib/ui_dialogs.h"

namespace zarvo {

// Saves one Word, Excel or PowerPoint export under a name the user confirms; null on cancel.
CommandResult save_export_as(CommandContext& ctx) {
  std::string suggested = ctx.args.text("suggestedName");
  Bytes bytes = ctx.args.bytes("bytes");
  std::vector<std::string> protected_paths = ctx.args.opt_text_list("protectedPaths").value_or(std::vector<std::string>{});

  SplitOutput output{suggested, std::move(bytes)};
  if (!is_valid_output_file(output, true) || !office_package_matches_name(output.name, output.bytes))
    return CommandResult::fail("Invalid Office output");
  const std::string extension = suggested.substr(suggested.rfind('.') + 1);

  SaveDialogRequest request = output_folder_dialog().save({{"Office document", {extension}}}, suggested);
  std::optional<std::filesystem::path> chosen = show_save_dialog(ctx.app, request);
  if (!chosen) return CommandResult::ok(nullptr);
  std::filesystem::path target = with_extension(*chosen, extension);

  if (auto error = guard_protected_output(target, protected_paths)) return CommandResult::fail(*error);
  const std::filesystem::path folder = target.parent_path();
  if (folder.empty()) return CommandResult::fail("Output folder unavailable");

  // Through a temporary file ".zarvo-export-<pid>-<nanoseconds>.tmp" in the target's folder; a
  // replaced document keeps its permission bits, a new one gets the usual mode.
  if (int err = replace_file_through_temp(target, output.bytes, NewFileMode::Document, export_temp_name))
    return CommandResult::fail(system_error_text(err));
  return CommandResult::ok(path_text(target));
}

}  // namespace zarvo
