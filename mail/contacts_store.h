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

// The rules of one saved contact: a name of at most 512 bytes; an email of at most 320 bytes with
// an "@" and without white space or control characters.
bool contact_ok(const Contact& contact);

// Every stored contact in file order, as stored: nothing is judged again, so that the user sees
// and can mend or delete what breaks the rules. An element that is no contact cannot be read and
// is left out. Throws MailError when the file cannot be read or is not a JSON array.
std::vector<Contact> load_business_contacts();

// Checks the list and replaces the stored one. The rules judge what the user sends: a contact
// kept exactly as stored (name and email) passes as it is, so that a list holding an old contact
// that breaks them can still be saved; a new or changed contact must meet them, and may not share
// its email with any other. More than kMaxContacts are refused only when the list has grown.
// Throws MailError.
void store_business_contacts(const std::vector<Contact>& contacts);

}  // namespace zarvo::mail
