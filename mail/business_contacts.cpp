// Command `business_contacts`: the stored contact list.
#include "mail/contacts_store.h"
#include "mail/mail_commands.h"
#include "mail/mail_error.h"

namespace zarvo::mail {

CommandResult business_contacts(CommandContext&) {
  try {
    return CommandResult::ok_ordered(contacts_to_json(load_business_contacts()));
  } catch (const MailError& e) {
    return CommandResult::fail(e.what());
  }
}

}  // namespace zarvo::mail
