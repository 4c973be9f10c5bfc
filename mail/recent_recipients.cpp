#include "mail/recent_recipients.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "mail/data_files.h"
#include "mail/email_address.h"
#include "mail/mail_error.h"
#include "src/lib/storage.h"
#include "src/lib/strict_json.h"
#include "src/lib/text_rules.h"

namespace zarvo::mail {

std::vector<std::string> load_recent_recipients() {
  const auto text = read_optional_file(data_file(kRecentRecipientsFile));
  if (!text) return {};
  std::vector<std::string> out;
  try {
    for_each_json_entry(*text, [&](Json&& e) {
      if (e.is_string()) out.push_back(std::move(e.get_ref<std::string&>()));
    });
  } catch (const RecordError& e) {
    throw MailError(e.what());
  }
  return out;
}

std::vector<std::string> usable_recent_recipients(std::vector<std::string> stored) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (std::string& a : stored) {
    if (out.size() == kMaxRecentRecipients) break;
    if (!is_email_address(a) || !seen.insert(ascii_lower(a)).second) continue;
    out.push_back(std::move(a));
  }
  return out;
}

std::vector<std::string> merge_recent_recipients(std::vector<std::string> list, const std::vector<std::string>& to,
                                                 const std::vector<std::string>& cc) {
  auto add = [&](const std::string& address) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::string& e) { return ascii_iequals(e, address); }),
               list.end());
    list.insert(list.begin(), address);
  };
  for (const std::string& a : to) add(a);
  for (const std::string& a : cc) add(a);
  if (list.size() > kMaxRecentRecipients) list.resize(kMaxRecentRecipients);
  return list;
}

void remember_recent_recipients(const std::vector<std::string>& to, const std::vector<std::string>& cc) noexcept {
  try {
    std::vector<std::string> list = load_recent_recipients();
    const auto path = data_file(kRecentRecipientsFile);
    list = merge_recent_recipients(std::move(list), to, cc);
    write_file_atomic(path, nlohmann::json(list).dump());
  } catch (...) {
    // Never reported: the message has already been accepted.
  }
}

}  // namespace zarvo::mail
