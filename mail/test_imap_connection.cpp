// Command `test_imap_connection`: signs in with the stored IMAP settings and opens the Sent folder.
#include "mail/email_config.h"
#include "mail/imap_client.h"
#include "mail/mail_commands.h"
#include "mail/mail_error.h"

namespace zarvo::mail {

CommandResult test_imap_connection(CommandContext&) {
  try {
    EmailConfig config = load_email_config();
    const PasswordWipe wipe(config);
    imap_check_sent_folder(config.imap);
    return CommandResult::ok();
  } catch (const MailError& e) {
    return CommandResult::fail(e.what());
  } catch (...) {
    return CommandResult::fail(kImapTestAborted);
  }
}

}  // namespace zarvo::mail
