#include "mail/email_send.h"

#include <filesystem>
#include <mutex>

#include "mail/email_config.h"
#include "mail/imap_client.h"
#include "mail/mail_commands.h"
#include "mail/mail_error.h"
#include "mail/recent_recipients.h"
#include "mail/sent_history.h"
#include "mail/smtp_client.h"
#include "mail/smtp_transport.h"
#include "src/lib/text_rules.h"

namespace zarvo::mail {

namespace {

// The e-mail send lock. It is only ever tried, never waited on, and it is released on every way
// out of a send, an unexpected failure included, so one failed send never blocks later ones.
std::mutex g_send_lock;

}  // namespace

bool history_document_path_ok(const std::string& attachment_name, const std::string& path) {
  if (!ascii_iends_with(attachment_name, ".pdf")) return false;
  const std::filesystem::path p(path);
  return p.is_absolute() && ascii_iequals(p.extension().string(), ".pdf");
}

std::optional<std::string> history_document_path(const SendRequest& r) {
  if (!r.pdf || !r.pdf_path || !history_document_path_ok(r.filename, *r.pdf_path)) return std::nullopt;
  return r.pdf_path;
}

CommandResult send_pdf_email_job(SendRequest request) {
  std::unique_lock<std::mutex> lock(g_send_lock, std::try_to_lock);
  if (!lock.owns_lock()) return CommandResult::fail(kAlreadySending);

  EmailMessage message;
  EmailConfig config;
  const PasswordWipe wipe(config);
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::string subject;
  std::optional<std::string> attachment_name;
  std::optional<std::string> document_path;
  try {
    config = load_email_config();
    const SmtpTransport transport = build_smtp_transport(config);

    attachment_name = request.pdf ? std::optional<std::string>(request.filename) : std::nullopt;
    document_path = history_document_path(request);
    to = request.draft.to;
    cc = request.draft.cc;
    subject = request.draft.subject;

    message = build_email_message(config.from, config.sender_name, std::move(request.draft), request.filename,
                                  std::move(request.pdf));
    try {
      smtp_send_raw(transport, message.envelope, message.bytes);
    } catch (const SmtpError& e) {
      if (e.code >= 400 && e.code <= 599)
        return CommandResult::fail("SMTP server rejected the request (" + std::to_string(e.code) +
                                   "). Check the sender, recipients and attachment limit.");
      return CommandResult::fail("SMTP could not confirm acceptance. Check your email account before retrying.");
    }
  } catch (const MailError& e) {
    return CommandResult::fail(e.what());
  } catch (...) {
    return CommandResult::fail(kSendAborted);
  }

  // The server has accepted the message: nothing below may turn that into a failure, or the user
  // would be invited to send it a second time.
  record_sent_email(to, cc, subject, attachment_name, document_path);
  remember_recent_recipients(to, cc);
  if (!config.imap.enabled) return CommandResult::ok(nullptr);
  return CommandResult::ok(save_sent_copy(config.imap, message.bytes));
}

}  // namespace zarvo::mail
