/*
 * Checks the stored SMTP settings and turns them into a transport, refusing incomplete ones before
 * a TLS context is made.
 */
#include "mail/smtp_transport.h"

#include <openssl/crypto.h>

#include "mail/mail_error.h"

namespace zarvo::mail {

// OPENSSL_cleanse is used because a plain memset just before the memory is freed may be optimized
// away.
SmtpCredentials::~SmtpCredentials() {
  if (!password.empty()) OPENSSL_cleanse(password.data(), password.size());
}

SmtpTransport build_smtp_transport(const EmailConfig& c) {
  if (c.host.empty() || c.port == 0) throw MailError("Save the SMTP settings first.");
  // True when exactly one of the two is empty.
  if (c.username.empty() != c.password.empty())
    throw MailError("Enter both the SMTP username and password, or leave both blank.");

  SmtpTransport t;
  if (c.security == "TLS") t.security = SmtpSecurity::ImplicitTls;
  else if (c.security == "STARTTLS") t.security = SmtpSecurity::StartTls;
  else throw MailError("Choose TLS or STARTTLS.");

  t.tls = make_tls_client_context();
  if (!t.tls) throw MailError("Unable to initialize SMTP encryption.");

  t.host = c.host;
  t.port = c.port;
  t.timeout = std::chrono::seconds(30);
  // Both blank leaves the credentials unset, and the client then skips sign-in.
  if (!c.username.empty()) t.credentials.emplace(c.username, c.password);
  return t;
}

}  // namespace zarvo::mail
