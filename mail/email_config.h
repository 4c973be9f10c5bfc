// The user's mail accounts: one SMTP account and the optional IMAP account of the Sent copy,
// stored protected as "email-config.dpapi" in the per-user data folder.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace zarvo::mail {

struct ImapSettings {
  bool enabled = false;
  std::string host;
  std::uint16_t port = 0;
  std::string username;
  std::string password;
  std::string mailbox;
};

struct EmailConfig {
  std::string host;
  std::uint16_t port = 0;
  std::string security;  // "TLS" or "STARTTLS"
  std::string username;
  std::string from;
  std::string sender_name;
  std::string password;
  ImapSettings imap;
};

inline constexpr const char* kEmailConfigFile = "email-config.dpapi";
inline constexpr const char* kCheckImapSettings = "Check IMAP host, port, username, password and Sent folder.";

// Reads the record from a JSON value (object or array form); throws RecordError.
EmailConfig email_config_from_json(const nlohmann::json& value);
// The compact stored form; empty passwords are left out.
nlohmann::ordered_json email_config_to_json(const EmailConfig& config);

// The stored settings; the empty configuration when there is no file. Throws MailError.
EmailConfig load_email_config();
// Protects and writes the settings. Throws MailError.
void store_email_config(const EmailConfig& config);

// True when the settings may be used for a connection (else kCheckImapSettings applies).
bool validate_imap_settings(const ImapSettings& imap);
bool imap_settings_same_account(const ImapSettings& a, const ImapSettings& b);

// Overwrites the passwords' memory before the record is dropped.
void wipe_passwords(EmailConfig& config);

// Wipes the passwords of a loaded record on every way out of a scope.
class PasswordWipe {
 public:
  explicit PasswordWipe(EmailConfig& config) : config_(config) {}
  ~PasswordWipe() { wipe_passwords(config_); }
  PasswordWipe(const PasswordWipe&) = delete;
  PasswordWipe& operator=(const PasswordWipe&) = delete;

 private:
  EmailConfig& config_;
};

}  // namespace zarvo::mail
