#include "mail/contacts_store.h"

#include <map>
#include <utility>

#include "mail/data_files.h"
#include "mail/mail_error.h"
#include "src/lib/storage.h"
#include "src/lib/strict_json.h"
#include "src/lib/text_rules.h"

namespace zarvo::mail {

namespace {

Contact contact_from_json(const Json& value) {
  const auto f = record_fields(value, "Contact", {{"name", true}, {"email", true}}, 2);
  return Contact{read_string(*f[0]), read_string(*f[1])};
}

// For each contact of the list, whether it is kept exactly as stored: each stored contact can be
// kept once.
std::vector<bool> kept_as_stored(const std::vector<Contact>& list, const std::vector<Contact>& stored) {
  std::map<std::pair<std::string, std::string>, std::size_t> left;
  for (const Contact& c : stored) ++left[{c.name, c.email}];
  std::vector<bool> kept(list.size(), false);
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto it = left.find({list[i].name, list[i].email});
    if (it != left.end() && it->second > 0) {
      --it->second;
      kept[i] = true;
    }
  }
  return kept;
}

}  // namespace

bool contact_ok(const Contact& c) {
  if (c.name.size() > 512) return false;
  if (c.email.size() > 320 || c.email.find('@') == std::string::npos) return false;
  return !contains_white_space(c.email) && !contains_control_char(c.email);
}

std::vector<Contact> contacts_from_json(const Json& value) {
  if (!value.is_array()) throw RecordError("invalid type: " + describe_json(value) + ", expected a sequence");
  std::vector<Contact> out;
  out.reserve(value.size());
  for (const Json& e : value) out.push_back(contact_from_json(e));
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
  std::vector<Contact> out;
  try {
    for_each_json_entry(*text, [&](Json&& e) {
      try {
        out.push_back(contact_from_json(e));
      } catch (const RecordError&) {
        // An element of the wrong shape cannot be read; the others still can.
      }
    });
  } catch (const RecordError& e) {
    throw MailError(e.what());
  }
  return out;
}

void store_business_contacts(const std::vector<Contact>& contacts) {
  const auto path = data_file(kContactsFile);
  std::vector<Contact> stored;
  try {
    stored = load_business_contacts();
  } catch (const MailError&) {
    // Nothing stored can be read: every contact of the list is judged.
  }
  const std::vector<bool> kept = kept_as_stored(contacts, stored);

  if (contacts.size() > kMaxContacts && contacts.size() > stored.size()) throw MailError("Invalid contact information");
  for (std::size_t i = 0; i < contacts.size(); ++i)
    if (!kept[i] && !contact_ok(contacts[i])) throw MailError("Invalid contact information");
  // Email key -> whether a new or changed contact holds it. Stored contacts that already shared an
  // email may stay; a new or changed one may share it with none.
  std::map<std::string, bool> seen;
  for (std::size_t i = 0; i < contacts.size(); ++i) {
    const auto [it, first] = seen.emplace(ascii_lower(contacts[i].email), !kept[i]);
    if (!first && (!kept[i] || it->second)) throw MailError("This email is already in Contacts.");
  }
  try {
    write_file_atomic(path, contacts_to_json_text(contacts));
  } catch (const StorageError& e) {
    throw MailError(e.what());
  }
}

}  // namespace zarvo::mail
