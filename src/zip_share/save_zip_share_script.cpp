// Command `save_zip_share_script`: writes the share server script where the user chooses, with the
// hash of the saved upload key (or of a new one, kept as the pending key until it is verified),
// and answers the key; null when the user cancels the dialog.
#include "src/lib/output_folder_setting.h"
#include "src/lib/storage.h"
#include "src/lib/ui_dialogs.h"
#include "src/zip_share/share_endpoint.h"
#include "src/zip_share/share_error.h"
#include "src/zip_share/share_script.h"
#include "src/zip_share/upload_key.h"
#include "src/zip_share/zip_share_commands.h"

namespace zarvo::share {

CommandResult save_zip_share_script(CommandContext& ctx) {
  std::string key;
  try {
    const std::optional<Endpoint> endpoint = load_share_endpoint();
    key = endpoint ? endpoint->key : new_upload_key();

    const SaveDialogRequest request = output_folder_dialog().save({{"PHP script", {"php"}}}, kDefaultScriptName);
    const std::optional<std::filesystem::path> chosen = show_save_dialog(ctx.app, request);
    if (!chosen) {
      wipe_secret(key);
      return CommandResult::ok(nullptr);
    }
    try {
      write_file_atomic(*chosen, share_script_text(upload_key_hash(key)), NewFileMode::Document);
    } catch (const StorageError& e) {
      throw ShareError(e.what());
    }
    save_pending_key(key);
    CommandResult result = CommandResult::ok(key);
    wipe_secret(key);
    return result;
  } catch (const ShareError& e) {
    wipe_secret(key);
    return CommandResult::fail(e.what());
  }
}

}  // namespace zarvo::share
