#include <stdexcept>

#include "src/lib/file_io.h"
#include "src/lib/output_folder_setting.h"
#include "src/lib/storage.h"
#include "src/lib/ui_dialogs.h"
#include "src/sharing_settings/sharing_settings_commands.h"

namespace zarvo {

// Lets the user pick the output folder, or resets it to the default; answers the new status.
// Cancelling the picker changes nothing.
CommandResult choose_output_folder(CommandContext& ctx) {
  bool reset = ctx.args.boolean("reset");
  try {
    std::filesystem::path file = app_data_file(kOutputFolderFile);
    if (reset) {
      write_file_atomic(file, std::string());
    } else if (auto folder = show_folder_dialog(ctx.app, output_folder_dialog().folder())) {
      write_file_atomic(file, path_text(*folder));
    }
    return CommandResult::ok_ordered(to_json(output_folder_status()));
  } catch (const std::runtime_error& e) {
    return CommandResult::fail(e.what());
  }
}

}  // namespace zarvo
