// Command `business_contacts`: the stored contact list.
#include "mail/contacts_store.h"
#include "mail/mail_commands.h"
#include "mail/mail_error.h"

namespace zarvo::mail {

CommandResult business_contacts(CommandContext&) {
  try {
    const auto contacts = load_business_contacts();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Contact& c : contacts) {
      nlohmann::ordered_json o = nlohmann::ordered_json::object();
      o["name"] = c.name;
      o["email"] = c.email;
      list.push_back(std::move(o));
    }
    return CommandResult::ok_ordered(list);
  } catch (const MailError& e) {
    return CommandResult::fail(e.what());
  }
}

}  // namespace zarvo::mail
