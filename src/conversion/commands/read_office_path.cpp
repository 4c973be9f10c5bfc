#include "src/conversion/commands/conversion_commands.h"
#include "src/conversion/inputs/conversion_inputs.h"
#include "src/conversion/office/office_to_pdf.h"

namespace zarvo {

// The bytes of an Office document chosen by the user.
CommandResult read_office_path(CommandContext& ctx) {
  std::string path = ctx.args.text("path");
  if (!office_extension(path).ok()) return CommandResult::fail(kUnsupportedOfficeFile);
  Outcome<Bytes> bytes = run_blocking([&] { return read_input_file(path); });
  return answer_bytes(bytes);
}

}  // namespace zarvo
