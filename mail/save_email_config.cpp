// Command `save_email_config`: checks the settings the page sends and stores them protected.
// An empty password keeps the stored one as long as it belongs to the same account.
#include "mail/email_config.h"
#include "mail/mail_commands.h"
#include "mail/mail_error.h"
#include "src/lib/strict_json.h"
#include "src/lib/text_rules.h"

namespace zarvo::mail {

namespace {

constexpr const char* kCheckSmtp = "Check SMTP host, port, security and sender email.";

// The security value must match exactly, including case. An empty user name passes, and the sender
// address only needs an "@" and no control characters.
bool smtp_settings_ok(const EmailConfig& c) {
  if (c.host.empty() || contains_white_space(c.host)) return false;
  if (c.port == 0) return false;
  if (c.security != "TLS" && c.security != "STARTTLS") return false;
  if (c.from.find('@') == std::string::npos || contains_control_char(c.from)) return false;
  if (contains_control_char(c.username)) return false;
  return true;
}

void check_and_store(EmailConfig& config) {
  // Trimmed before the length check, so outer white space does not count, and the trimmed name is
  // what gets stored.
  config.sender_name = trim_white_space(config.sender_name);
  if (char_count(config.sender_name) > 128 || contains_control_char(config.sender_name))
    throw MailError("Invalid sender name.");
  if (!smtp_settings_ok(config)) throw MailError(kCheckSmtp);

  if (config.password.empty()) {
    EmailConfig stored = load_email_config();
    const PasswordWipe wipe(stored);
    // All four must match, so a change of port from 465 to 587 alone leaves the password empty. A
    // new sender name or address does not.
    if (stored.host == config.host && stored.port == config.port && stored.security == config.security &&
        stored.username == config.username)
      config.password = stored.password;
  }

  // With IMAP off, its other settings are stored without a check.
  if (!config.imap.enabled) {
    config.imap.password.clear();
  } else {
    if (config.imap.password.empty()) {
      EmailConfig stored = load_email_config();
      const PasswordWipe wipe(stored);
      if (imap_settings_same_account(config.imap, stored.imap)) config.imap.password = stored.imap.password;
    }
    // Comes after the fill-in, so it sees the settings as they will be stored.
    if (!validate_imap_settings(config.imap)) throw MailError(kCheckImapSettings);
  }
  store_email_config(config);
}

}  // namespace

CommandResult save_email_config(CommandContext& ctx) {
  EmailConfig config;
  try {
    config = email_config_from_json(ctx.args.value("config"));
  } catch (const RecordError& e) {
    throw ArgError("config", e.what());
  }
  // Declared before check_and_store, which may copy a stored password into config, so it is in
  // scope on every way out.
  const PasswordWipe wipe(config);
  try {
    check_and_store(config);
    return CommandResult::ok();
  } catch (const MailError& e) {
    return CommandResult::fail(e.what());
  }
}

}  // namespace zarvo::mail
