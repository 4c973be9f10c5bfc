#include "src/lib/core_commands.h"
#include "src/lib/pdf_files.h"

namespace zarvo {

// Writes the document back over the PDF file it came from.
CommandResult save_pdf_path(CommandContext& ctx) {
  std::string path = ctx.args.text("path");
  ByteArg bytes = ctx.args.byte_arg("bytes");
  if (auto error = save_pdf_over_original(path, bytes)) return CommandResult::fail(*error);
  return CommandResult::ok(nullptr);
}

}  // namespace zarvo
