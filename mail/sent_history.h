// The sent history: one entry per message the SMTP server accepted, newest first, stored as
// "sent-email-history.json" in the per-user data folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

// Every entry that can be read, in file order; empty when the file does not exist. An element of
// the wrong shape is left out (it stays in the file). Throws MailError when the file cannot be read
// or is not a JSON array.
std::vector<SentEmail> load_sent_email_history(const std::filesystem::path& path);
// True for an entry as record_sent_email writes it for a message the builder accepted (its id,
// recipients, subject, attachment name and document path); the history shows only these.
bool sent_entry_ok(const SentEmail& entry);
// The stored and answered form: compact JSON, the keys in the order of SentEmail, absent texts as
// null.
std::string sent_history_text(const std::vector<SentEmail>& entries);
// One entry in that form.
std::string sent_entry_text(const SentEmail& entry);

// Adds an entry in front of the history; every stored element follows exactly as it was stored,
// those that cannot be read included. Every failure is swallowed; a file that cannot be read as a
// whole is left as it is.
void record_sent_email(const std::vector<std::string>& to, const std::vector<std::string>& cc,
                       const std::string& subject, const std::optional<std::string>& attachment_name,
                       const std::optional<std::string>& pdf_path) noexcept;

}  // namespace zarvo::mail
