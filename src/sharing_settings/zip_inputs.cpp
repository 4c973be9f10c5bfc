#include "src/sharing_settings/sharing_settings_commands.h"
#include "src/sharing_settings/zip_input_files.h"

namespace zarvo {

// The dropped or picked paths that are existing PDF or image files, with name and size.
CommandResult zip_inputs(CommandContext& ctx) {
  std::vector<std::string> paths = ctx.args.text_list("paths");
  OrderedJson items = OrderedJson::array();
  for (const ZipInputItem& item : list_zip_inputs(paths)) items.push_back(to_json(item));
  return CommandResult::ok_ordered(items);
}

}  // namespace zarvo
