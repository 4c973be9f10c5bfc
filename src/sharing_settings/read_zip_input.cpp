#include "src/lib/file_io.h"
#include "src/sharing_settings/sharing_settings_commands.h"
#include "src/sharing_settings/zip_input_files.h"

namespace zarvo {

// The bytes of one ZIP input file of at most 100 MB, answered as a raw body.
CommandResult read_zip_input(CommandContext& ctx) {
  std::string path = ctx.args.text("path");
  if (!is_zip_input_extension(path)) return CommandResult::fail("Choose PDF or image files.");
  if (has_nul(path)) return CommandResult::fail(kNulInPathText);
  FileRead read = read_regular_file(path, kZipInputLimit);
  if (read.error) return CommandResult::fail(file_error_text(read.error));
  if (read.over_limit) return CommandResult::fail("ZIP input file exceeds 100 MB.");
  return CommandResult::raw(std::move(read.bytes));
}

}  // namespace zarvo
