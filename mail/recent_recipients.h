// The recent recipients: the addresses most recently written to, most recent first, at most 100,
// stored as "recent-email-recipients.json" in the per-user data folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zarvo::mail {

inline constexpr const char* kRecentRecipientsFile = "recent-email-recipients.json";
inline constexpr std::size_t kMaxRecentRecipients = 100;

// Every text of the stored list in file order; an element that is no text cannot be read and is
// left out (it stays in the file). Throws MailError when the file cannot be read or is not a JSON
// array.
std::vector<std::string> load_recent_recipients();

// The stored entries that are offered as suggestions: those that meet the rules of what
// remember_recent_recipients writes (an address the message builder accepts, none twice ignoring
// ASCII case, at most 100).
std::vector<std::string> usable_recent_recipients(std::vector<std::string> stored);

// One element of the stored list: its text as it is written, and the address it holds (none for an
// element that is no text).
struct RecentEntry {
  std::string text;
  std::optional<std::string> address;
};

// The list after one message to `to` and `cc` (pure; used by remember_recent_recipients). Each
// address goes in front, in place of every entry equal to it ignoring ASCII case; of the addresses,
// only the first 100 stay; an element that is no address keeps its place among the others.
std::vector<RecentEntry> merge_recent_entries(std::vector<RecentEntry> list, const std::vector<std::string>& to,
                                               const std::vector<std::string>& cc);
// The same for a list of addresses alone.
std::vector<std::string> merge_recent_recipients(const std::vector<std::string>& list, const std::vector<std::string>& to,
                                                 const std::vector<std::string>& cc);

// Every failure is swallowed; a file that cannot be read as a whole is left as it is. Every stored
// element that is not replaced by an address of this message is written back exactly as it was
// stored.
void remember_recent_recipients(const std::vector<std::string>& to, const std::vector<std::string>& cc) noexcept;

}  // namespace zarvo::mail
