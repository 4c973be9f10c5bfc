#include <sys/stat.h>

#include <variant>

#include "src/lib/core_commands.h"
#include "src/lib/file_io.h"
#include "src/platform/open_uri.h"

namespace zarvo {

namespace {

// The folder to show for a saved file (its folder) or an output folder (itself).
std::variant<std::filesystem::path, std::string> resolve_result_folder(const std::string& path) {
  if (has_nul(path)) return std::string("Unable to find saved result: ") + kNulInPathText;
  Canonical canon = canonical_path(path);
  if (canon.error) return "Unable to find saved result: " + system_error_text(canon.error);
  struct stat st;
  if (::stat(canon.path.c_str(), &st) != 0) return "Unable to find saved result: " + system_error_text(errno);
  if (S_ISDIR(st.st_mode)) return canon.path;
  if (S_ISREG(st.st_mode) && canon.path.has_parent_path()) return canon.path.parent_path();
  return std::string("Result folder unavailable");
}

}  // namespace

// Shows the folder of a saved result in the file manager.
CommandResult open_result_folder(CommandContext& ctx) {
  std::string path = ctx.args.text("path");
  auto folder = resolve_result_folder(path);
  if (auto* error = std::get_if<std::string>(&folder)) return CommandResult::fail(*error);
  if (auto error = platform::open_folder(std::get<std::filesystem::path>(folder)))
    return CommandResult::fail("Unable to open result folder: " + *error);
  return CommandResult::ok(nullptr);
}

}  // namespace zarvo
