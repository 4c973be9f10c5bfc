// Command `sent_email_history`: the sent history as stored, newest first.
#include "mail/data_files.h"
#include "mail/mail_commands.h"
#include "mail/mail_error.h"
#include "mail/sent_history.h"

namespace zarvo::mail {

CommandResult sent_email_history(CommandContext&) {
  try {
    return CommandResult::ok_ordered(sent_history_to_json(load_sent_email_history(data_file(kSentHistoryFile))));
  } catch (const MailError& e) {
    return CommandResult::fail(e.what());
  }
}

}  // namespace zarvo::mail
