// Command `business_contacts`: the stored contact list, every contact that can be shown, each with
// the ref that names it for a later save.
#include "mail/contacts_store.h"
#include "mail/mail_commands.h"
#include "mail/mail_error.h"

namespace zarvo::mail {

CommandResult business_contacts(CommandContext&) {
  try {
    return CommandResult::ok_ordered(shown_contacts_json(read_business_contacts()));
  } catch (const MailError& e) {
    return CommandResult::fail(e.what());
  }
}

}  // namespace zarvo::mail
