// The sent history: one entry per message the SMTP server accepted, newest first, stored as
// "sent-email-history.json" in the per-user data folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zarvo::mail {

struct SentEmail {
  std::string id;
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::string subject;
  std::uint64_t sent_at = 0;
  std::optional<std::string> attachment_name;
  std::optional<std::string> pdf_path;
};

inline constexpr const char* kSentHistoryFile = "sent-email-history.json";

// The entries in file order; empty when the file does not exist. Entries that break the rules of
// a sent message (id, recipients, subject, attachment name, document path) are left out. Throws
// MailError.
std::vector<SentEmail> load_sent_email_history(const std::filesystem::path& path);
nlohmann::ordered_json sent_history_to_json(const std::vector<SentEmail>& entries);

// Adds an entry in front of the history. Every failure is swallowed; a file that cannot be read
// is left as it is.
void record_sent_email(const std::vector<std::string>& to, const std::vector<std::string>& cc,
                       const std::string& subject, const std::optional<std::string>& attachment_name,
                       const std::optional<std::string>& pdf_path) noexcept;

}  // namespace zarvo::mail
