/*
 * Moves the mail settings between their record, a JSON form and a protected file. Loading reads
 * the file, unprotects it, parses the text strictly and maps the members into the record; storing
 * goes the opposite way and ends in an atomic write. Because passwords pass through in clear, the
 * text and byte buffers between the steps are overwritten once the next step has its copy.
 * Storage, parse and serialization failures leave both paths as MailError.
 */
#include "mail/email_config.h"

#include <openssl/crypto.h>

#include "mail/data_files.h"
#include "mail/mail_error.h"
#include "mail/wipe_secret.h"
#include "src/lib/storage.h"
#include "src/lib/strict_json.h"
#include "src/lib/text_rules.h"

namespace zarvo::mail {

namespace {

ImapSettings imap_from_json(const Json& value) {
  // The indices below follow the order of this list, so the two must change together. An absent
  // member comes back null and leaves the default of ImapSettings in place.
  const auto f = record_fields(value, "ImapSettings",
                               {{"enabled", false},
                                {"host", false},
                                {"port", false},
                                {"username", false},
                                {"password", false},
                                {"mailbox", false}},
                               0);
  ImapSettings imap;
  if (f[0]) imap.enabled = read_bool(*f[0]);
  if (f[1]) imap.host = read_string(*f[1]);
  if (f[2]) imap.port = read_u16(*f[2]);
  if (f[3]) imap.username = read_string(*f[3]);
  if (f[4]) imap.password = read_string(*f[4]);
  if (f[5]) imap.mailbox = read_string(*f[5]);
  return imap;
}

// Text of white space alone counts as blank, but the length limit applies to the untrimmed text,
// padding included.
bool imap_text_ok(const std::string& text) {
  return !trim_white_space(text).empty() && text.size() <= 1024 && !contains_control_char(text);
}

}  // namespace

EmailConfig email_config_from_json(const Json& value) {
  const auto f = record_fields(value, "EmailConfig",
                               {{"host", true},
                                {"port", true},
                                {"security", true},
                                {"username", true},
                                {"from", true},
                                {"senderName", false},
                                {"password", false},
                                {"imap", false}},
                               5);
  EmailConfig c;
  c.host = read_string(*f[0]);
  c.port = read_u16(*f[1]);
  c.security = read_string(*f[2]);
  c.username = read_string(*f[3]);
  c.from = read_string(*f[4]);
  if (f[5]) c.sender_name = read_string(*f[5]);
  if (f[6]) c.password = read_string(*f[6]);
  if (f[7]) c.imap = imap_from_json(*f[7]);
  return c;
}

nlohmann::ordered_json email_config_to_json(const EmailConfig& c) {
  nlohmann::ordered_json imap = nlohmann::ordered_json::object();
  imap["enabled"] = c.imap.enabled;
  imap["host"] = c.imap.host;
  imap["port"] = c.imap.port;
  imap["username"] = c.imap.username;
  // Leaving out an empty password loses nothing on the way back, since the reader treats the
  // member as optional and its default is empty.
  if (!c.imap.password.empty()) imap["password"] = c.imap.password;
  imap["mailbox"] = c.imap.mailbox;

  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["host"] = c.host;
  out["port"] = c.port;
  out["security"] = c.security;
  out["username"] = c.username;
  out["from"] = c.from;
  out["senderName"] = c.sender_name;
  if (!c.password.empty()) out["password"] = c.password;
  out["imap"] = std::move(imap);
  return out;
}

EmailConfig load_email_config() {
  const auto path = data_file(kEmailConfigFile);
  auto stored = read_optional_file(path);
  if (!stored) return EmailConfig{};
  std::vector<std::uint8_t> plain;
  try {
    plain = unprotect_user_data(std::vector<std::uint8_t>(stored->begin(), stored->end()));
  } catch (const StorageError& e) {
    throw MailError(e.what());
  }
  std::string text(plain.begin(), plain.end());
  // A plain fill of a buffer that is about to be destroyed may be optimized away; OPENSSL_cleanse
  // is made to survive that.
  OPENSSL_cleanse(plain.data(), plain.size());
  try {
    Json parsed = parse_json_strict(text);
    // The text is no longer needed once parsed, so it goes before the members are mapped. The
    // handler wipes it too, for a parse that throws before this line.
    wipe_secret(text);
    return email_config_from_json(parsed);
  } catch (const RecordError& e) {
    wipe_secret(text);
    throw MailError(e.what());
  }
}

void store_email_config(const EmailConfig& config) {
  std::string text;
  try {
    // dump throws when a string is not valid UTF-8, so bad text in a setting ends the save before
    // the stored file is touched.
    text = email_config_to_json(config).dump();
  } catch (const nlohmann::json::exception& e) {
    throw MailError(e.what());
  }
  const auto path = data_file(kEmailConfigFile);
  std::vector<std::uint8_t> plain(text.begin(), text.end());
  wipe_secret(text);
  std::vector<std::uint8_t> sealed;
  try {
    sealed = protect_user_data(plain);
  } catch (const StorageError& e) {
    // The throw below skips the wipe on the normal path, so this path needs its own.
    OPENSSL_cleanse(plain.data(), plain.size());
    throw MailError(e.what());
  }
  OPENSSL_cleanse(plain.data(), plain.size());
  try {
    write_file_atomic(path, sealed);
  } catch (const StorageError& e) {
    throw MailError(e.what());
  }
}

bool validate_imap_settings(const ImapSettings& imap) {
  // A disabled account fails as well, so true means both switched on and completely filled in.
  if (!imap.enabled || imap.port == 0) return false;
  if (imap.host.empty() || imap.host.size() > 253) return false;
  // A dotted IPv4 address passes this character set, while an IPv6 address fails on its colons.
  for (char ch : imap.host) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                    ch == '-' || ch == '.';
    if (!ok) return false;
  }
  return imap_text_ok(imap.username) && imap_text_ok(imap.password) && imap_text_ok(imap.mailbox);
}

bool imap_settings_same_account(const ImapSettings& a, const ImapSettings& b) {
  // Host names ignore case, as DNS does, but user names must match exactly. The password, mailbox
  // and enabled flag are not compared, so changing only those still counts as the same account.
  return ascii_iequals(a.host, b.host) && a.port == b.port && a.username == b.username;
}

void wipe_passwords(EmailConfig& config) {
  wipe_secret(config.password);
  wipe_secret(config.imap.password);
}

}  // namespace zarvo::mail
