// The SMTP transport: the stored settings turned into what the SMTP client needs for one test or
// one send. Building it touches no file and no network.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "mail/email_config.h"
#include "mail/tls_context.h"

namespace zarvo::mail {

enum class SmtpSecurity {
  ImplicitTls,  // "TLS": TLS from the first byte
  StartTls,     // "STARTTLS": a plain connection that must be upgraded before anything else
};

struct SmtpCredentials {
  std::string username;
  std::string password;
  SmtpCredentials(std::string u, std::string p) : username(std::move(u)), password(std::move(p)) {}
  SmtpCredentials(const SmtpCredentials&) = default;
  SmtpCredentials& operator=(const SmtpCredentials&) = default;
  ~SmtpCredentials();
};

struct SmtpTransport {
  std::string host;  // used to connect and as the TLS server name
  std::uint16_t port = 0;
  SmtpSecurity security = SmtpSecurity::ImplicitTls;
  TlsContext tls;
  std::chrono::milliseconds timeout{30000};  // connect, and every exchange with the server
  std::optional<SmtpCredentials> credentials;
  std::string hello_name = "[127.0.0.1]";
};

// Throws MailError with the page's text.
SmtpTransport build_smtp_transport(const EmailConfig& config);

}  // namespace zarvo::mail
