// The SMTP client: the dialogue with the user's server over the mail stream (implicit TLS or
// required STARTTLS), authentication, the connection test and the delivery of one message.
//
// Written here rather than taken from a mail library because the dialogue is fixed: the EHLO name
// "[127.0.0.1]", AUTH PLAIN before LOGIN, refusing a server that offers no AUTH when credentials
// are set, NOOP as the connection test, a time-out on every exchange, and the message sent as the
// exact bytes that also go to the IMAP Sent copy.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mail/smtp_transport.h"

namespace zarvo::mail {

struct SmtpEnvelope {
  std::string from;
  std::vector<std::string> to;
};

// `code` is the server's 4xx or 5xx reply code, or 0 for every other failure (network, TLS, a
// reply that cannot be parsed, no usable authentication, the connection lost).
struct SmtpError : std::runtime_error {
  int code;
  SmtpError(int c, const std::string& what) : std::runtime_error(what), code(c) {}
};

// Connects, greets, authenticates when credentials are set, sends NOOP and QUIT. True when NOOP
// got a positive reply, false otherwise; throws SmtpError when any other step fails.
bool smtp_test_connection(const SmtpTransport& transport);

// Delivers the message bytes (CR LF line ends) to the envelope's recipients. Returns when the
// server has accepted the message; throws SmtpError otherwise.
void smtp_send_raw(const SmtpTransport& transport, const SmtpEnvelope& envelope, std::string_view message);

}  // namespace zarvo::mail
