#include "mail/contacts_store.h"

#include <set>

#include "lib/storage.h"
#include "mail/data_files.h"
#include "mail/mail_error.h"
#include "mail/strict_json.h"
#include "mail/text_rules.h"

namespace zarvo::mail {

namespace {

bool contact_ok(const Contact& c) {
  if (c.name.size() > 512) return false;
  if (c.email.size() > 320 || c.email.find('@') == std::string::npos) return false;
  return !contains_white_space(c.email) && !contains_control_char(c.email);
}

}  // namespace

std::vector<Contact> contacts_from_json(const Json& value) {
  if (!value.is_array()) throw RecordError("invalid type: " + describe_json(value) + ", expected a sequence");
  std::vector<Contact> out;
  out.reserve(value.size());
  for (const Json& e : value) {
    const auto f = record_fields(e, "Contact", {{"name", true}, {"email", true}}, 2);
    out.push_back(Contact{read_string(*f[0]), read_string(*f[1])});
  }
  return out;
}

nlohmann::ordered_json contacts_to_json(const std::vector<Contact>& contacts) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Contact& c : contacts) {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["name"] = c.name;
    o["email"] = c.email;
    list.push_back(std::move(o));
  }
  return list;
}

std::string contacts_to_json_text(const std::vector<Contact>& contacts) {
  return contacts_to_json(contacts).dump(2);
}

std::vector<Contact> load_business_contacts() {
  const auto text = read_optional_file(data_file(kContactsFile));
  if (!text) return {};
  std::vector<Contact> stored;
  try {
    stored = contacts_from_json(parse_json_strict(*text));
  } catch (const RecordError& e) {
    throw MailError(e.what());
  }
  // Only contacts a save would accept come back: each valid, no email twice ignoring ASCII case,
  // at most kMaxContacts. The file stays as it is.
  std::vector<Contact> out;
  std::set<std::string> seen;
  for (Contact& c : stored) {
    if (out.size() == kMaxContacts) break;
    if (!contact_ok(c) || !seen.insert(ascii_lower(c.email)).second) continue;
    out.push_back(std::move(c));
  }
  return out;
}

void store_business_contacts(const std::vector<Contact>& contacts) {
  const auto path = data_file(kContactsFile);
  if (contacts.size() > kMaxContacts) throw MailError("Invalid contact information");
  for (const Contact& c : contacts)
    if (!contact_ok(c)) throw MailError("Invalid contact information");
  std::set<std::string> seen;
  for (const Contact& c : contacts)
    if (!seen.insert(ascii_lower(c.email)).second) throw MailError("This email is already in Contacts.");
  try {
    write_file_atomic(path, contacts_to_json_text(contacts));
  } catch (const StorageError& e) {
    throw MailError(e.what());
  }
}

}  // namespace zarvo::mail
