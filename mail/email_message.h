// The message builder: checks a draft from the page's mail dialog and turns it, with the sender
// and an optional PDF or ZIP attachment, into one MIME message and its SMTP envelope.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mail/smtp_client.h"
#include "src/lib/strict_json.h"

namespace zarvo::mail {

struct SignatureImage {
  std::string mime;
  std::vector<std::uint8_t> bytes;
};

struct Draft {
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::string subject;
  std::string plain;
  std::string html;
  std::optional<SignatureImage> signature_image;
};

// Reads the `draft` argument (object or array form). Byte arrays go through `read_bytes`, which
// understands every form the shell sends. Throws RecordError.
template <typename ReadBytes>
Draft draft_from_json(const nlohmann::json& value, ReadBytes&& read_bytes);

// The built message, formatted once: the same bytes go to SMTP and to the IMAP Sent copy.
struct EmailMessage {
  SmtpEnvelope envelope;
  std::string bytes;
};

inline constexpr const char* kSignatureMarker = "<!--zarvo-signature-image-->";
inline constexpr const char* kContentIdDomain = "zarvo-pdf.local";

// Throws MailError with the page's text.
EmailMessage build_email_message(const std::string& sender_address, const std::string& sender_name, Draft draft,
                                 const std::string& attachment_name,
                                 std::optional<std::vector<std::uint8_t>> attachment,
                                 std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The builder's rules on a message's recipients, subject and attachment name; the sent history
// reads back only entries that meet them.
bool recipient_count_ok(std::size_t to, std::size_t cc);
bool subject_ok(const std::string& subject);
bool attachment_name_ok(const std::string& name);

// Record helpers used by draft_from_json.
std::vector<const nlohmann::json*> draft_fields(const nlohmann::json& value);
std::vector<const nlohmann::json*> signature_image_fields(const nlohmann::json& value);
Draft draft_from_fields(const std::vector<const nlohmann::json*>& f);

template <typename ReadBytes>
Draft draft_from_json(const nlohmann::json& value, ReadBytes&& read_bytes) {
  const auto f = draft_fields(value);
  Draft d = draft_from_fields(f);
  if (f[5] && !f[5]->is_null()) {
    const auto s = signature_image_fields(*f[5]);
    SignatureImage image;
    image.mime = read_string(*s[0]);
    image.bytes = read_bytes(*s[1]);
    d.signature_image = std::move(image);
  }
  return d;
}

}  // namespace zarvo::mail
