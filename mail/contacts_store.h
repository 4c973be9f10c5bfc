// Business contacts: the page's address book, stored whole as "business-contacts.json" in the
// per-user data folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mail/stored_list.h"

namespace zarvo::mail {

struct Contact {
  std::string name;
  std::string email;
};

inline constexpr const char* kContactsFile = "business-contacts.json";
inline constexpr std::size_t kMaxContacts = 5000;

// A contact as the page sends it back: `ref` names the stored element it was shown from (as
// business_contacts answered it); none for a contact the page made.
struct ContactRow {
  Contact contact;
  std::optional<std::string> ref;
};

// One element of the stored list and how the Contact screen shows it.
struct StoredContact {
  // The element as a contact as far as it can be read: a name or email that is missing or no text
  // shows as empty. None when neither is a text, or the element is no contact at all: it cannot be
  // shown, and stays where it is through every save.
  std::optional<Contact> shown;
  bool readable = false;  // both the name and the email are texts
  std::string ref;        // names the element for a later save (its text's digest and occurrence)
};

struct StoredContacts {
  StoredList list;                       // empty when there is no file
  std::vector<StoredContact> elements;   // one for each element of the list
};

// Reads a contact list the page sends (a JSON array of contacts, each perhaps with its "ref").
// Throws RecordError.
std::vector<ContactRow> contact_rows_from_json(const nlohmann::json& value);
// The stored form: pretty-printed with two-space indentation, UTF-8, no final line break.
std::string contacts_to_json_text(const std::vector<Contact>& contacts);
// The answer of business_contacts: every contact that can be shown, in file order, with its ref.
nlohmann::ordered_json shown_contacts_json(const StoredContacts& stored);

// The rules of one saved contact: a name of at most 512 bytes; an email of at most 320 bytes with
// an "@" and without white space or control characters.
bool contact_ok(const Contact& contact);

// The stored list, every element as stored: nothing is judged again, so that the user sees and can
// mend or delete what breaks the rules. Throws MailError when the file cannot be read or is not a
// JSON array.
StoredContacts read_business_contacts();
// The contacts that can be shown, as shown.
std::vector<Contact> load_business_contacts();

// Checks the list and replaces the stored one. The rules judge what the user sends: a contact
// kept exactly as shown (by its ref, or else by its name and email) is written back exactly as it
// was stored, so that a list holding an old contact that breaks them can still be saved; a new or
// changed contact must meet them, and may not share its email with any other. More than
// kMaxContacts are refused only when the list has grown. A stored contact the list leaves out is
// removed; an element that cannot be shown keeps its place among the others. A stored file that
// cannot be read as a whole is never replaced: the save is refused, saying why and what to do.
// Throws MailError.
void store_business_contacts(const std::vector<ContactRow>& rows);

}  // namespace zarvo::mail
