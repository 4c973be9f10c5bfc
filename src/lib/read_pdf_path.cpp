#include <cerrno>

#include "src/lib/core_commands.h"
#include "src/lib/file_io.h"
#include "src/lib/pdf_files.h"
#include "src/lib/text_rules.h"

namespace zarvo {

// The bytes of a PDF file whose path the page knows, answered as a raw body. Where the carriage
// takes descriptors the file is handed over open, never loaded here: the page receives the bytes
// of the file as it was opened, also when it is replaced meanwhile.
CommandResult read_pdf_path(CommandContext& ctx) {
  std::string path = ctx.args.text("path");
  if (!ascii_iequals(path_extension(path), "pdf")) return CommandResult::fail(kOnlyPdfText);
  if (has_nul(path)) return CommandResult::fail(std::string("Unable to read file: ") + kNulInPathText);
  if (ctx.call.descriptor_answers) {
    OpenedFile file = open_regular_file(path);
    if (file.error) return CommandResult::fail("Unable to read file: " + file_error_text(file.error));
    if (file.size > kMaxPdfReadBytes) return CommandResult::fail("Unable to read file: " + system_error_text(EFBIG));
    return CommandResult::raw_file(FileSlice{std::make_shared<const OwnedFd>(std::move(file.fd)), 0, file.size},
                                   "Unable to read file: ");
  }
  FileRead read = read_regular_file(path, kMaxPdfReadBytes);
  if (read.error) return CommandResult::fail("Unable to read file: " + file_error_text(read.error));
  if (read.over_limit) return CommandResult::fail("Unable to read file: " + system_error_text(EFBIG));
  return CommandResult::raw(std::move(read.bytes));
}

}  // namespace zarvo
