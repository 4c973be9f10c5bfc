// Bodies of the mail commands; each is defined in the file of its name.
#pragma once

#include "src/lib/command.h"

namespace zarvo::mail {

CommandResult email_config(CommandContext& ctx);
CommandResult save_email_config(CommandContext& ctx);
CommandResult test_email_connection(CommandContext& ctx);
CommandResult test_imap_connection(CommandContext& ctx);
CommandResult send_pdf_email(CommandContext& ctx);
CommandResult email_recipients(CommandContext& ctx);
CommandResult sent_email_history(CommandContext& ctx);
CommandResult business_contacts(CommandContext& ctx);
CommandResult save_business_contacts(CommandContext& ctx);
CommandResult export_business_contacts(CommandContext& ctx);

// Texts answered when a task body ends abnormally.
inline constexpr const char* kSmtpTestAborted = "SMTP connection test failed.";
inline constexpr const char* kImapTestAborted = "IMAP connection failed.";
inline constexpr const char* kSendAborted = "SMTP could not confirm acceptance.";

}  // namespace zarvo::mail
