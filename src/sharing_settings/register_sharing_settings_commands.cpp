/*
 * Binds the command names to their handlers in the given table; each name equals its function's
 * name, and no handler runs here.
 */
#include "src/lib/command_table.h"
#include "src/sharing_settings/sharing_settings_commands.h"

namespace zarvo {

void register_sharing_settings_commands(CommandTable& table) {
  table.set("output_folder", output_folder);
  table.set("choose_output_folder", choose_output_folder);
  table.set("zip_inputs", zip_inputs);
  table.set("pick_zip_inputs", pick_zip_inputs);
  table.set("read_zip_input", read_zip_input);
  table.set("save_zip_as", save_zip_as);
}

}  // namespace zarvo
