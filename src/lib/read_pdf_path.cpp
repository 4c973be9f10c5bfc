#include <cerrno>

#include "lib/core_commands.h"
#include "lib/file_io.h"
#include "lib/pdf_files.h"

namespace zarvo {

// The bytes of a PDF file whose path the page knows, answered as a raw body.
CommandResult read_pdf_path(CommandContext& ctx) {
  std::string path = ctx.args.text("path");
  if (!ascii_iequals(path_extension(path), "pdf")) return CommandResult::fail(kOnlyPdfText);
  if (has_nul(path)) return CommandResult::fail(std::string("Unable to read file: ") + kNulInPathText);
  FileRead read = read_regular_file(path, kMaxPdfReadBytes);
  if (read.error) return CommandResult::fail("Unable to read file: " + system_error_text(read.error));
  if (read.over_limit) return CommandResult::fail("Unable to read file: " + system_error_text(EFBIG));
  return CommandResult::raw(std::move(read.bytes));
}

}  // namespace zarvo
