// Sending one message: settings, transport, message, SMTP delivery, histories and the Sent copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mail/email_message.h"
#include "src/lib/command.h"

namespace zarvo::mail {

struct SendRequest {
  Draft draft;
  std::string filename;
  std::optional<std::vector<std::uint8_t>> pdf;
  std::optional<std::string> pdf_path;
};

inline constexpr const char* kAlreadySending = "An email is already being sent.";

// The send of `send_pdf_email`. Only one runs at a time in the whole program; a second one fails
// at once with kAlreadySending. The answer is true (Sent copy stored), false (copy failed) or null
// (copy switched off) once the SMTP server has accepted the message, else one failure text.
CommandResult send_pdf_email_job(SendRequest request);

// The document path kept in the history: only for an absolute PDF path sent with a PDF.
std::optional<std::string> history_document_path(const SendRequest& request);
// The rule of that path, given the attachment's name: the name ends in ".pdf" and the path is
// absolute with the extension "pdf" (ASCII case ignored in both).
bool history_document_path_ok(const std::string& attachment_name, const std::string& path);

}  // namespace zarvo::mail
