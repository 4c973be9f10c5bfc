/*
 * Checks that the page's bytes begin like a ZIP archive, asks for a target and writes them there,
 * answering the chosen path. Bad bytes are turned down before the dialog opens, and a wrong
 * extension before anything is written.
 */
#include <stdexcept>

#include "src/lib/file_io.h"
#include "src/lib/output_folder_setting.h"
#include "src/lib/storage.h"
#include "src/lib/text_rules.h"
#include "src/lib/ui_dialogs.h"
#include "src/sharing_settings/sharing_settings_commands.h"

namespace zarvo {

// Saves a ZIP archive built by the page under a name the user confirms; null on cancel.
CommandResult save_zip_as(CommandContext& ctx) {
  std::string name = ctx.args.text("name");
  Bytes bytes = ctx.args.bytes("bytes");
  // These four bytes open a ZIP local file header; an archive without entries starts with a
  // different record and is refused.
  if (bytes.size() < 4 || bytes[0] != 0x50 || bytes[1] != 0x4B || bytes[2] != 0x03 || bytes[3] != 0x04)
    return CommandResult::fail("Invalid ZIP data");
  SaveDialogRequest request = output_folder_dialog().save({{"ZIP archive", {"zip"}}}, name);
  std::optional<std::filesystem::path> chosen = show_save_dialog(ctx.app, request);
  if (!chosen) return CommandResult::ok(nullptr);
  std::string ext = path_extension(chosen->native());
  if (ext.size() != 3 || !ascii_iequals(ext, "zip")) return CommandResult::fail("Choose a filename ending in .zip");
  try {
    write_file_atomic(*chosen, bytes, NewFileMode::Document);
  } catch (const std::runtime_error& e) {
    return CommandResult::fail(e.what());
  }
  return CommandResult::ok(path_text(*chosen));
}

}  // namespace zarvo
