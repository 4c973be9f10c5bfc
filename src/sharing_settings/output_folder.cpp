#include <stdexcept>

#include "src/lib/output_folder_setting.h"
#include "src/sharing_settings/sharing_settings_commands.h"

namespace zarvo {

// The effective output folder and whether the user has chosen one.
CommandResult output_folder(CommandContext&) {
  try {
    return CommandResult::ok_ordered(to_json(output_folder_status()));
  } catch (const std::runtime_error& e) {
    return CommandResult::fail(e.what());
  }
}

}  // namespace zarvo
