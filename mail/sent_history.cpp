#include "mail/sent_history.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "mail/data_files.h"
#include "mail/email_address.h"
#include "mail/email_message.h"
#include "mail/email_send.h"
#include "mail/mail_error.h"
#include "mail/stored_list.h"
#include "src/lib/storage.h"
#include "src/lib/strict_json.h"
#include "src/lib/text_rules.h"
#include "src/lib/uuid.h"

namespace zarvo::mail {

namespace {

SentEmail entry_from_json(const Json& value) {
  const auto f = record_fields(value, "SentEmail",
                               {{"id", true},
                                {"to", true},
                                {"cc", true},
                                {"subject", true},
                                {"sentAt", true},
                                {"attachmentName", false},
                                {"pdfPath", false}},
                               7);
  SentEmail e;
  e.id = read_string(*f[0]);
  e.to = read_string_list(*f[1]);
  e.cc = read_string_list(*f[2]);
  e.subject = read_string(*f[3]);
  e.sent_at = read_u64(*f[4]);
  e.attachment_name = read_opt_string(f[5]);
  e.pdf_path = read_opt_string(f[6]);
  return e;
}

nlohmann::ordered_json opt(const std::optional<std::string>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace

bool sent_entry_ok(const SentEmail& e) {
  if (!is_uuid_v4(e.id) || !recipient_count_ok(e.to.size(), e.cc.size()) || !subject_ok(e.subject)) return false;
  for (const std::string& a : e.to)
    if (!is_email_address(a)) return false;
  for (const std::string& a : e.cc)
    if (!is_email_address(a)) return false;
  if (e.attachment_name) {
    const std::string& name = *e.attachment_name;
    if (!attachment_name_ok(name) || !(ascii_iends_with(name, ".pdf") || ascii_iends_with(name, ".zip")))
      return false;
  }
  if (e.pdf_path && !(e.attachment_name && history_document_path_ok(*e.attachment_name, *e.pdf_path))) return false;
  return true;
}

std::vector<SentEmail> load_sent_email_history(const std::filesystem::path& path) {
  std::vector<SentEmail> out;
  read_stored_list(path, [&](std::size_t, ListEntry&& e) {
    if (e.repeated_key) return;  // which of the two values was meant cannot be told
    try {
      out.push_back(entry_from_json(e.value));
    } catch (const RecordError&) {
      // An entry of the wrong shape cannot be read; the others still can.
    }
  });
  return out;
}

std::string sent_entry_text(const SentEmail& e) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["id"] = e.id;
  o["to"] = e.to;
  o["cc"] = e.cc;
  o["subject"] = e.subject;
  o["sentAt"] = e.sent_at;
  o["attachmentName"] = opt(e.attachment_name);
  o["pdfPath"] = opt(e.pdf_path);
  return o.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string sent_history_text(const std::vector<SentEmail>& entries) {
  // Each entry is written on its own, so that a long history is never held as one JSON tree beside
  // its text.
  std::string out;
  std::size_t size = 2;
  for (const SentEmail& e : entries) size += 160 + e.subject.size() + e.to.size() * 32 + e.cc.size() * 32;
  out.reserve(size);
  out += '[';
  for (const SentEmail& e : entries) {
    if (out.size() > 1) out += ',';
    out += sent_entry_text(e);
  }
  out += ']';
  return out;
}

void record_sent_email(const std::vector<std::string>& to, const std::vector<std::string>& cc,
                       const std::string& subject, const std::optional<std::string>& attachment_name,
                       const std::optional<std::string>& pdf_path) noexcept {
  try {
    const auto path = data_file(kSentHistoryFile);
    // A file that cannot be read as a whole throws here and is left as it is.
    const std::optional<StoredList> stored = read_stored_list(path, nullptr);
    SentEmail e;
    e.id = random_uuid();
    e.to = to;
    e.cc = cc;
    e.subject = subject;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    e.sent_at = secs > 0 ? static_cast<std::uint64_t>(secs) : 0;
    e.attachment_name = attachment_name;
    e.pdf_path = pdf_path;
    // The new entry goes in front; every stored element follows exactly as it was stored, those
    // that cannot be read included.
    const std::string added = sent_entry_text(e);
    std::vector<std::string_view> elements{added};
    if (stored) {
      elements.reserve(stored->elements.size() + 1);
      for (std::size_t i = 0; i < stored->elements.size(); ++i) elements.push_back(stored->element(i));
    }
    write_file_atomic(path, compact_list_text(elements));
  } catch (...) {
    // Never reported: the message has already been accepted.
  }
}

}  // namespace zarvo::mail
