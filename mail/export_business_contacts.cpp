// Command `export_business_contacts`: writes the contacts as CSV to a file the user chooses.
#include <system_error>

#include "mail/contacts_csv.h"
#include "mail/contacts_store.h"
#include "mail/mail_commands.h"
#include "mail/mail_error.h"
#include "src/lib/output_folder_setting.h"
#include "src/lib/storage.h"
#include "src/lib/text_rules.h"
#include "src/lib/ui_dialogs.h"

namespace zarvo::mail {

namespace {

// Null when the user cancels, else the path written.
nlohmann::json export_business_contacts_job(AppHandle& app, const std::vector<Contact>& contacts) {
  // Opens in the output folder, like every save dialog of the program.
  SaveDialogRequest request = output_folder_dialog().save({DialogFilter{"CSV", {"csv"}}}, "zarvo-pdf-contacts.csv");
  std::optional<std::filesystem::path> chosen = show_save_dialog(app, request);
  if (!chosen) return nullptr;

  std::filesystem::path path = *chosen;
  if (!ascii_iequals(path.extension().string(), ".csv")) {
    path.replace_extension("csv");
    // The dialog asked about replacing the chosen name, not this one: never overwrite here.
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) throw MailError("Choose a new CSV filename.");
  }
  try {
    // The CSV is the user's document: a new file gets the user's default mode, not a private one.
    write_file_atomic(path, contacts_to_csv(contacts), NewFileMode::Document);
  } catch (const StorageError& e) {
    throw MailError(e.what());
  }
  return to_valid_utf8(path.string());
}

}  // namespace

CommandResult export_business_contacts(CommandContext& ctx) {
  try {
    const std::vector<Contact> contacts = load_business_contacts();
    return CommandResult::ok(export_business_contacts_job(ctx.app, contacts));
  } catch (const MailError& e) {
    return CommandResult::fail(e.what());
  }
}

}  // namespace zarvo::mail
