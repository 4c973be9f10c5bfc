// Command `email_recipients`: address suggestions, the business contacts first, then the recent
// recipients that are not contacts. Only entries that meet the rules they were written under are
// offered; a contact list that cannot be read leaves the recent recipients offered.
#include <set>

#include "mail/contacts_store.h"
#include "mail/mail_commands.h"
#include "mail/mail_error.h"
#include "mail/recent_recipients.h"
#include "src/lib/text_rules.h"

namespace zarvo::mail {

CommandResult email_recipients(CommandContext&) {
  StoredContacts contacts;
  try {
    contacts = read_business_contacts();
  } catch (const MailError&) {
    // The Contact screen reports that file; the suggestions go on without it.
  }
  try {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    std::set<std::string> seen;
    auto add = [&](const std::string& email, nlohmann::ordered_json name) {
      if (!seen.insert(ascii_lower(email)).second) return;
      nlohmann::ordered_json o = nlohmann::ordered_json::object();
      o["email"] = email;
      o["name"] = std::move(name);
      out.push_back(std::move(o));
    };
    for (const StoredContact& c : contacts.elements)
      if (c.readable && contact_ok(*c.shown)) add(c.shown->email, c.shown->name);
    for (const std::string& a : usable_recent_recipients(load_recent_recipients())) add(a, nullptr);
    return CommandResult::ok_ordered(out);
  } catch (const MailError& e) {
    return CommandResult::fail(e.what());
  }
}

}  // namespace zarvo::mail
