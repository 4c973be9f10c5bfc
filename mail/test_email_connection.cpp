// Command `test_email_connection`: one connection test against the stored SMTP account.
#include "mail/email_config.h"
#include "mail/mail_commands.h"
#include "mail/mail_error.h"
#include "mail/smtp_client.h"
#include "mail/smtp_transport.h"

namespace zarvo::mail {

// Loads the stored settings, builds a transport and runs one connection test. An SmtpError is
// turned into a plain failed test, so its server code and detail give way to one general sentence,
// while a MailError from the settings keeps its own text. Other exceptions give the aborted
// message.
CommandResult test_email_connection(CommandContext&) {
  try {
    EmailConfig config = load_email_config();
    const PasswordWipe wipe(config);
    const SmtpTransport transport = build_smtp_transport(config);
    bool passed = false;
    try {
      passed = smtp_test_connection(transport);
    } catch (const SmtpError&) {
      passed = false;
    }
    if (!passed) return CommandResult::fail("SMTP test failed. Check the host, port, encryption and credentials.");
    return CommandResult::ok();
  } catch (const MailError& e) {
    return CommandResult::fail(e.what());
  } catch (...) {
    return CommandResult::fail(kSmtpTestAborted);
  }
}

}  // namespace zarvo::mail
