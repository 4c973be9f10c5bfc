// Business contacts: the page's address book, stored whole as "business-contacts.json" in the
// per-user data folder.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zarvo::mail {

struct Contact {
  std::string name;
  std::string email;
};

inline constexpr const char* kContactsFile = "business-contacts.json";
inline constexpr std::size_t kMaxContacts = 5000;

// Reads a contact list (a JSON array of contacts). Throws RecordError.
std::vector<Contact> contacts_from_json(const nlohmann::json& value);
// The stored form: pretty-printed with two-space indentation, UTF-8, no final line break.
nlohmann::ordered_json contacts_to_json(const std::vector<Contact>& contacts);  // [{name, email}, ...]
std::string contacts_to_json_text(const std::vector<Contact>& contacts);

// The stored contacts in file order, without those a save would refuse (an invalid name or email,
// an email already listed ignoring ASCII case, any after the first kMaxContacts). Throws MailError.
std::vector<Contact> load_business_contacts();
// Checks the list and replaces the stored one. Throws MailError.
void store_business_contacts(const std::vector<Contact>& contacts);

}  // namespace zarvo::mail
