// Command `save_business_contacts`: checks the whole list the page sends and stores it.
#include "mail/contacts_store.h"
#include "mail/mail_commands.h"
#include "mail/mail_error.h"
#include "src/lib/strict_json.h"

namespace zarvo::mail {

CommandResult save_business_contacts(CommandContext& ctx) {
  std::vector<ContactRow> contacts;
  try {
    contacts = contact_rows_from_json(ctx.args.value("contacts"));
  } catch (const RecordError& e) {
    throw ArgError("contacts", e.what());
  }
  try {
    store_business_contacts(contacts);
    return CommandResult::ok();
  } catch (const MailError& e) {
    return CommandResult::fail(e.what());
  }
}

}  // namespace zarvo::mail
