#include <cerrno>

#include "src/lib/core_commands.h"
#include "src/lib/file_io.h"
#include "src/lib/text_rules.h"

namespace zarvo {

namespace {
// The bytes travel as a JSON number array (about four characters a byte), so inputs are capped
// lower than raw reads.
constexpr std::uint64_t kMaxConverterInputBytes = 256ull << 20;
}  // namespace

// The bytes of one converter input (PDF or image), answered as a JSON byte array.
CommandResult read_converter_path(CommandContext& ctx) {
  std::string path = ctx.args.text("path");
  std::string ext = ascii_lower(path_extension(path));
  if (ext != "pdf" && ext != "jpg" && ext != "png" && ext != "jpeg")
    return CommandResult::fail("Unsupported converter file");
  if (has_nul(path)) return CommandResult::fail(kNulInPathText);
  FileRead read = read_regular_file(path, kMaxConverterInputBytes);
  if (read.error) return CommandResult::fail(file_error_text(read.error));
  if (read.over_limit) return CommandResult::fail(system_error_text(EFBIG));
  return CommandResult::json_bytes(std::move(read.bytes));
}

}  // namespace zarvo
