#include "src/conversion/commands/conversion_commands.h"
#include "src/conversion/inputs/conversion_inputs.h"

namespace zarvo {

// The bytes of an HTML document chosen by the user, 1 byte to 20 MB.
CommandResult read_html_path(CommandContext& ctx) {
  std::string path = ctx.args.text("path");
  if (!has_html_extension(path)) return CommandResult::fail("Choose HTML files.");
  Outcome<Bytes> bytes = run_blocking([&] { return read_html_file(path); });
  return answer_bytes(bytes);
}

}  // namespace zarvo
