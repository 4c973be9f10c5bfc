/*
 * Keeps the stored list of recent recipients and works out how it changes after a message. The
 * merge works on entries that pair an element's stored text with its address, so elements that
 * hold no address survive a rewrite. remember_recent_recipients reads the file, merges and writes
 * the whole list back, while the merge functions touch no file.
 */
#include "mail/recent_recipients.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "mail/data_files.h"
#include "mail/email_address.h"
#include "mail/mail_error.h"
#include "mail/stored_list.h"
#include "src/lib/storage.h"
#include "src/lib/strict_json.h"
#include "src/lib/text_rules.h"

namespace zarvo::mail {

std::vector<std::string> load_recent_recipients() {
  std::vector<std::string> out;
  read_stored_list(data_file(kRecentRecipientsFile), [&](std::size_t, ListEntry&& e) {
    if (e.value.is_string()) out.push_back(std::move(e.value.get_ref<std::string&>()));
  });
  return out;
}

std::vector<std::string> usable_recent_recipients(std::vector<std::string> stored) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (std::string& a : stored) {
    if (out.size() == kMaxRecentRecipients) break;
    // The address check comes first, so a rejected entry neither counts towards the limit nor
    // blocks a later one. Of several spellings the first in the list wins.
    if (!is_email_address(a) || !seen.insert(ascii_lower(a)).second) continue;
    out.push_back(std::move(a));
  }
  return out;
}

std::vector<RecentEntry> merge_recent_entries(std::vector<RecentEntry> list, const std::vector<std::string>& to,
                                                 const std::vector<std::string>& cc) {
  auto add = [&](const std::string& address) {
    std::erase_if(list, [&](const RecentEntry& e) { return e.address && ascii_iequals(*e.address, address); });
    // The replace handler keeps dump from throwing on invalid UTF-8.
    list.insert(list.begin(), RecentEntry{nlohmann::json(address).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                                          address});
  };
  // Each address goes to the very front, so the last one added leads: to {a, b} and cc {c} on a
  // list {x} give c, b, a, x.
  for (const std::string& a : to) add(a);
  for (const std::string& a : cc) add(a);
  std::size_t addresses = 0;
  // The counter skips elements without an address, which are never removed here. With 100 stored
  // addresses and 2 new ones, the last 2 go.
  std::erase_if(list, [&](const RecentEntry& e) { return e.address && ++addresses > kMaxRecentRecipients; });
  return list;
}

std::vector<std::string> merge_recent_recipients(const std::vector<std::string>& list, const std::vector<std::string>& to,
                                                 const std::vector<std::string>& cc) {
  std::vector<RecentEntry> entries;
  for (const std::string& a : list) entries.push_back(RecentEntry{{}, a});
  std::vector<std::string> out;
  // Every entry here was made with an address, so the dereference is valid.
  for (RecentEntry& e : merge_recent_entries(std::move(entries), to, cc)) out.push_back(std::move(*e.address));
  return out;
}

void remember_recent_recipients(const std::vector<std::string>& to, const std::vector<std::string>& cc) noexcept {
  try {
    const auto path = data_file(kRecentRecipientsFile);
    std::vector<RecentEntry> list;
    // A file that cannot be read as a whole throws here and is left as it is.
    const std::optional<StoredList> stored = read_stored_list(path, [&](std::size_t, ListEntry&& e) {
      list.push_back(RecentEntry{{}, e.value.is_string() ? std::optional<std::string>(std::move(e.value.get_ref<std::string&>()))
                                                          : std::nullopt});
    });
    // Must run before the merge, while positions in list still match those in the file; that is
    // why the callback adds an entry for non-text elements too.
    for (std::size_t i = 0; i < list.size(); ++i) list[i].text = std::string(stored->element(i));
    list = merge_recent_entries(std::move(list), to, cc);
    std::vector<std::string_view> elements;
    elements.reserve(list.size());
    // These views point into list, which must stay unchanged until the file is written.
    for (const RecentEntry& e : list) elements.push_back(e.text);
    write_file_atomic(path, compact_list_text(elements));
  } catch (...) {
    // Never reported: the message has already been accepted.
  }
}

}  // namespace zarvo::mail
