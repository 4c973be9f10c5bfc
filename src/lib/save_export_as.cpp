#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "lib/batch_outputs.h"
#include "lib/core_commands.h"
#include "lib/file_io.h"
#include "lib/office_package.h"
#include "lib/output_folder_setting.h"
#include "lib/pdf_files.h"
#include "lib/ui_dialogs.h"

namespace zarvo {

namespace {

// ".zarvo-export-<pid>-<nanoseconds since the epoch>.tmp"
std::string export_temp_name() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  unsigned __int128 nanos = static_cast<unsigned __int128>(ts.tv_sec) * 1000000000u + static_cast<unsigned>(ts.tv_nsec);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(nanos % 10)));
    nanos /= 10;
  } while (nanos != 0);
  return ".zarvo-export-" + std::to_string(::getpid()) + "-" + digits + ".tmp";
}

}  // namespace

// Saves one Word, Excel or PowerPoint export under a name the user confirms; null on cancel.
CommandResult save_export_as(CommandContext& ctx) {
  std::string suggested = ctx.args.text("suggestedName");
  Bytes bytes = ctx.args.bytes("bytes");
  std::vector<std::string> protected_paths = ctx.args.opt_text_list("protectedPaths").value_or(std::vector<std::string>{});

  SplitOutput output{suggested, std::move(bytes)};
  if (!is_valid_output_file(output, true) || !office_package_matches_name(output.name, output.bytes))
    return CommandResult::fail("Invalid Office output");
  const std::string extension = suggested.substr(suggested.rfind('.') + 1);

  SaveDialogRequest request = output_folder_dialog().save({{"Office document", {extension}}}, suggested);
  std::optional<std::filesystem::path> chosen = show_save_dialog(ctx.app, request);
  if (!chosen) return CommandResult::ok(nullptr);
  std::filesystem::path target = with_extension(*chosen, extension);

  if (auto error = guard_protected_output(target, protected_paths)) return CommandResult::fail(*error);
  const std::filesystem::path folder = target.parent_path();
  if (folder.empty()) return CommandResult::fail("Output folder unavailable");

  const std::filesystem::path tmp = folder / export_temp_name();
  // A replaced document keeps its permission bits; a new one gets the usual mode.
  if (int err = write_new_file(tmp, output.bytes, 0666, regular_file_mode(target)))
    return CommandResult::fail(system_error_text(err));
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return CommandResult::fail(system_error_text(err));
  }
  sync_folder(folder);
  return CommandResult::ok(path_text(target));
}

}  // namespace zarvo
