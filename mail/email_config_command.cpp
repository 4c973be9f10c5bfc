// Command `email_config`: the stored mail settings without their passwords.
#include "mail/email_config.h"
#include "mail/mail_commands.h"
#include "mail/mail_error.h"

namespace zarvo::mail {

CommandResult email_config(CommandContext&) {
  try {
    EmailConfig config = load_email_config();
    wipe_passwords(config);  // never answered
    return CommandResult::ok_ordered(email_config_to_json(config));
  } catch (const MailError& e) {
    return CommandResult::fail(e.what());
  }
}

}  // namespace zarvo::mail
