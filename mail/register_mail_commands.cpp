/*
 * Binds the name of each mail command to its handler in the table the caller passes in.
 */
#include "mail/mail_commands.h"
#include "src/lib/command_table.h"

namespace zarvo {

void register_mail_commands(CommandTable& table) {
  table.set("email_config", mail::email_config);
  table.set("save_email_config", mail::save_email_config);
  // This command, the IMAP test and the sending command also pass a constant of their own as third
  // argument; keep each with its command.
  table.set("test_email_connection", mail::test_email_connection, mail::kSmtpTestAborted);
  table.set("test_imap_connection", mail::test_imap_connection, mail::kImapTestAborted);
  table.set("send_pdf_email", mail::send_pdf_email, mail::kSendAborted);
  table.set("email_recipients", mail::email_recipients);
  table.set("sent_email_history", mail::sent_email_history);
  table.set("business_contacts", mail::business_contacts);
  table.set("save_business_contacts", mail::save_business_contacts);
  table.set("export_business_contacts", mail::export_business_contacts);
}

}  // namespace zarvo
