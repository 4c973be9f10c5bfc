// Command `sent_email_history`: the sent history as stored, newest first, without the entries
// that break the rules of a sent message.
#include <vector>

#include "mail/data_files.h"
#include "mail/mail_commands.h"
#include "mail/mail_error.h"
#include "mail/sent_history.h"

namespace zarvo::mail {

CommandResult sent_email_history(CommandContext&) {
  try {
    std::vector<SentEmail> entries = load_sent_email_history(data_file(kSentHistoryFile));
    std::erase_if(entries, [](const SentEmail& e) { return !sent_entry_ok(e); });
    return CommandResult::ok_text(sent_history_text(entries));
  } catch (const MailError& e) {
    return CommandResult::fail(e.what());
  }
}

}  // namespace zarvo::mail
