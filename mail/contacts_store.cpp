#include "mail/contacts_store.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>

#include "mail/data_files.h"
#include "mail/mail_error.h"
#include "src/lib/storage.h"
#include "src/lib/strict_json.h"
#include "src/lib/text_rules.h"

namespace zarvo::mail {

namespace {

// The element as the Contact screen shows it; sets `readable` when both members are texts.
std::optional<Contact> shown_contact(const ListEntry& e, bool& readable) {
  readable = false;
  if (e.repeated_key) return std::nullopt;  // which of the two values was meant cannot be told
  const Json& v = e.value;
  const Json* name = nullptr;
  const Json* email = nullptr;
  if (v.is_object()) {
    if (auto it = v.find("name"); it != v.end()) name = &*it;
    if (auto it = v.find("email"); it != v.end()) email = &*it;
  } else if (v.is_array() && v.size() == 2) {
    // A record may also be stored as the array of its members.
    name = &v[0];
    email = &v[1];
  } else {
    return std::nullopt;
  }
  const bool name_text = name && name->is_string();
  const bool email_text = email && email->is_string();
  if (!name_text && !email_text) return std::nullopt;
  readable = name_text && email_text;
  return Contact{name_text ? name->get<std::string>() : std::string(),
                 email_text ? email->get<std::string>() : std::string()};
}

// The failure of a save over a stored list that cannot be read: nothing is written, so that the
// stored contacts are never lost, and the user learns which file to mend.
std::string unreadable_list_text(const std::filesystem::path& path, const std::string& why) {
  return "Contacts were not saved: the saved contacts in \"" + to_valid_utf8(path.string()) +
         "\" could not be read (" + why + "). Repair that file or move it away, then try again.";
}

}  // namespace

bool contact_ok(const Contact& c) {
  if (c.name.size() > 512) return false;
  if (c.email.size() > 320 || c.email.find('@') == std::string::npos) return false;
  return !contains_white_space(c.email) && !contains_control_char(c.email);
}

std::vector<ContactRow> contact_rows_from_json(const Json& value) {
  if (!value.is_array()) throw RecordError("invalid type: " + describe_json(value) + ", expected a sequence");
  std::vector<ContactRow> out;
  out.reserve(value.size());
  for (const Json& e : value) {
    const auto f = record_fields(e, "Contact", {{"name", true}, {"email", true}}, 2);
    ContactRow row{Contact{read_string(*f[0]), read_string(*f[1])}, std::nullopt};
    if (e.is_object())
      if (auto it = e.find("ref"); it != e.end()) row.ref = read_opt_string(&*it);
    out.push_back(std::move(row));
  }
  return out;
}

std::string contacts_to_json_text(const std::vector<Contact>& contacts) {
  std::vector<std::string> texts;
  texts.reserve(contacts.size());
  for (const Contact& c : contacts) texts.push_back(indented_element_text({{"name", c.name}, {"email", c.email}}));
  return indented_list_text(std::vector<std::string_view>(texts.begin(), texts.end()));
}

nlohmann::ordered_json shown_contacts_json(const StoredContacts& stored) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const StoredContact& c : stored.elements) {
    if (!c.shown) continue;
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["name"] = c.shown->name;
    o["email"] = c.shown->email;
    o["ref"] = c.ref;
    list.push_back(std::move(o));
  }
  return list;
}

StoredContacts read_business_contacts() {
  StoredContacts out;
  std::optional<StoredList> list = read_stored_list(data_file(kContactsFile), [&](std::size_t, ListEntry&& e) {
    StoredContact c;
    c.shown = shown_contact(e, c.readable);
    out.elements.push_back(std::move(c));
  });
  if (list) out.list = std::move(*list);
  // An element is named by its text and, for texts stored more than once, which of them it is: a
  // save still finds it when other elements came or went meanwhile.
  std::unordered_map<std::size_t, unsigned> occurrences;
  for (std::size_t i = 0; i < out.elements.size(); ++i) {
    const std::size_t digest = std::hash<std::string_view>{}(out.list.element(i));
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016zx.%u", digest, occurrences[digest]++);
    out.elements[i].ref = buf;
  }
  return out;
}

std::vector<Contact> load_business_contacts() {
  std::vector<Contact> out;
  for (StoredContact& c : read_business_contacts().elements)
    if (c.shown) out.push_back(std::move(*c.shown));
  return out;
}

void store_business_contacts(const std::vector<ContactRow>& rows) {
  const auto path = data_file(kContactsFile);
  StoredContacts stored;
  try {
    stored = read_business_contacts();
  } catch (const MailError& e) {
    throw MailError(unreadable_list_text(path, e.what()));
  }
  const std::size_t count = stored.elements.size();

  // The stored element each row comes from, and whether the row keeps it exactly as shown. A row
  // is matched by its ref first, else by what it shows; each element goes to one row at most.
  std::vector<std::optional<std::size_t>> source(rows.size());
  std::vector<bool> kept(rows.size(), false);
  std::vector<bool> taken(count, false);
  std::size_t shown_count = 0;
  std::unordered_map<std::string, std::size_t> by_ref;
  for (std::size_t i = 0; i < count; ++i) {
    if (!stored.elements[i].shown) continue;
    ++shown_count;
    by_ref.emplace(stored.elements[i].ref, i);
  }
  auto same = [](const Contact& a, const Contact& b) { return a.name == b.name && a.email == b.email; };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (!rows[r].ref) continue;
    auto it = by_ref.find(*rows[r].ref);
    if (it == by_ref.end() || taken[it->second]) continue;
    taken[it->second] = true;
    source[r] = it->second;
    kept[r] = same(rows[r].contact, *stored.elements[it->second].shown);
  }
  std::map<std::pair<std::string, std::string>, std::deque<std::size_t>> by_shown;
  for (std::size_t i = 0; i < count; ++i)
    if (stored.elements[i].shown && !taken[i])
      by_shown[{stored.elements[i].shown->name, stored.elements[i].shown->email}].push_back(i);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (source[r]) continue;
    auto it = by_shown.find({rows[r].contact.name, rows[r].contact.email});
    if (it == by_shown.end() || it->second.empty()) continue;
    source[r] = it->second.front();
    it->second.pop_front();
    taken[*source[r]] = true;
    kept[r] = true;
  }

  if (rows.size() > kMaxContacts && rows.size() > shown_count) throw MailError("Invalid contact information");
  for (std::size_t r = 0; r < rows.size(); ++r)
    if (!kept[r] && !contact_ok(rows[r].contact)) throw MailError("Invalid contact information");
  // Email key -> whether a new or changed contact holds it. Stored contacts that already shared an
  // email may stay; a new or changed one may share it with none.
  std::map<std::string, bool> seen;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto [it, first] = seen.emplace(ascii_lower(rows[r].contact.email), !kept[r]);
    if (!first && (!kept[r] || it->second)) throw MailError("This email is already in Contacts.");
  }

  // The rows in the page's order. An element that cannot be shown keeps its place: it goes before
  // the first row that comes from an element stored after it (before a new row, the next such row).
  std::vector<std::size_t> next_source(rows.size() + 1, SIZE_MAX);
  for (std::size_t r = rows.size(); r-- > 0;) next_source[r] = source[r] ? *source[r] : next_source[r + 1];
  std::vector<std::string> made(rows.size());
  std::vector<std::string_view> elements;
  elements.reserve(count + rows.size());
  std::size_t hidden = 0;
  auto keep_hidden_before = [&](std::size_t limit) {
    for (; hidden < count && hidden < limit; ++hidden)
      if (!stored.elements[hidden].shown) elements.push_back(stored.list.element(hidden));
  };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    keep_hidden_before(next_source[r]);
    if (kept[r]) {
      elements.push_back(stored.list.element(*source[r]));
      continue;
    }
    made[r] = indented_element_text({{"name", rows[r].contact.name}, {"email", rows[r].contact.email}});
    elements.push_back(made[r]);
  }
  keep_hidden_before(SIZE_MAX);
  try {
    write_file_atomic(path, indented_list_text(elements));
  } catch (const StorageError& e) {
    throw MailError(e.what());
  }
}

}  // namespace zarvo::mail
