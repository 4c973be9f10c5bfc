/*
 * Signs in to an IMAP server over TLS, then runs one command: a STATUS that tests the Sent folder,
 * or an APPEND that stores a message. imap_connect_login yields the connection, and tag F1 belongs
 * to the sign-in, F2 to the command after it. Replies pass through imap_read_line to
 * imap_read_tagged_response, which skips untagged data and throws on a refusal. The functions that
 * run a command replace such failures by a text for the page, while save_sent_copy reduces them to
 * false.
 */
#include "mail/imap_client.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <vector>

#include "mail/mail_error.h"
#include "src/lib/text_rules.h"

namespace zarvo::mail {

namespace {

bool is_imap_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The first `count` tokens of a line split at ASCII white space.
std::vector<std::string_view> tokens(std::string_view line, std::size_t count) {
  // The views point into the caller's line, which must outlive them. A short or blank line gives
  // fewer than `count` entries, so callers check the size before indexing.
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (out.size() < count) {
    while (i < line.size() && is_imap_space(line[i])) ++i;
    if (i >= line.size()) break;
    const std::size_t start = i;
    while (i < line.size() && !is_imap_space(line[i])) ++i;
    out.push_back(line.substr(start, i - start));
  }
  return out;
}

void send_line(ImapConnection& c, std::string_view line) { c.stream->write_all(line); }

std::string base64_no_padding(const std::vector<unsigned char>& bytes) {
  // EVP_EncodeBlock writes four characters per started group of three bytes plus a closing NUL,
  // hence the extra one: 2 bytes need 4 + 1 = 5. The resize drops the NUL again.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

}  // namespace

// CR and LF pass through unchanged, so callers must keep them out; imap_encode_mailbox does so by
// turning them into base64.
std::string imap_quote_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Printable ASCII stands for itself; each run of other characters becomes "&", base64 of its
// UTF-16 units, "-". For "Entwürfe" the run is 00 FC, base64 "APw=", so the result is
// "Entw&APw-rfe" in quotes.
std::string imap_encode_mailbox(std::string_view name) {
  std::string out;
  std::vector<unsigned char> run;  // UTF-16 big-endian bytes of the pending run
  auto flush = [&] {
    if (run.empty()) return;
    std::string b64 = base64_no_padding(run);
    // The slash is a common hierarchy separator in mailbox names, so this alphabet uses a comma in
    // its place.
    for (char& c : b64)
      if (c == '/') c = ',';
    out += "&" + b64 + "-";
    run.clear();
  };
  for (char32_t c : decode_utf8(name)) {
    if (c >= 0x20 && c <= 0x7E) {
      flush();
      if (c == '&') out += "&-";
      else out.push_back(static_cast<char>(c));
      continue;
    }
    auto unit = [&](char32_t u) {
      run.push_back(static_cast<unsigned char>(u >> 8));
      run.push_back(static_cast<unsigned char>(u & 0xFF));
    };
    // Characters above U+FFFF take two surrogates: U+1F600 gives v = 0xF600, then 0xD83D and
    // 0xDE00.
    if (c > 0xFFFF) {
      const char32_t v = c - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      unit(c);
    }
  }
  // A name that ends in a non-ASCII character still has its run pending here.
  flush();
  return imap_quote_string(out);
}

std::string imap_read_line(ImapConnection& c) {
  // Asking for one byte more than allowed makes an overlong line visible: 16384 bytes pass, 16385
  // are refused. A stream that ends mid-line fails the CR LF test.
  std::string line = c.reader->read_line(ImapLimits::kMaxLine + 1);
  if (line.size() < 2 || line.size() > ImapLimits::kMaxLine || line[line.size() - 2] != '\r' ||
      line[line.size() - 1] != '\n')
    throw ImapProtocolError(kInvalidImapResponse);
  return line;
}

void imap_read_tagged_response(ImapConnection& c, std::string_view tag, bool continuation) {
  for (int i = 0; i < ImapLimits::kMaxLinesPerAnswer; ++i) {
    const std::string line = imap_read_line(c);
    const auto t = tokens(line, 2);
    const std::string_view t1 = t.size() > 0 ? t[0] : std::string_view();
    const std::string_view t2 = t.size() > 1 ? t[1] : std::string_view();
    if (continuation) {
      if (t1 == "+") return;
    } else if (t1.size() == 2 && t1 == tag && t2.size() == 2 && ascii_iequals(t2, "OK")) {
      return;
    }
    // Any tagged line that gets here is a refusal, such as "F2 NO", also while "+" is awaited. A
    // "+" that nobody awaits fails as well.
    if (t1 != "*") throw ImapProtocolError(kImapCommandFailed);
    if (t2.size() == 3 && ascii_iequals(t2, "BYE")) throw ImapProtocolError(kImapCommandFailed);
  }
  throw ImapProtocolError(kImapCommandFailed);
}

ImapConnection imap_connect_login(const ImapSettings& s) {
  if (!validate_imap_settings(s)) throw MailError(kCheckImapSettings);

  StreamLimits limits;
  limits.max_addresses = ImapLimits::kMaxAddresses;
  limits.connect_timeout = ImapLimits::kConnectTimeout;
  limits.io_timeout = ImapLimits::kIoTimeout;

  ImapConnection c;
  try {
    c.stream = MailStream::connect(s.host, s.port, limits);
  } catch (const NetError& e) {
    throw MailError(e.stage == NetStage::Resolve ? "Could not resolve the IMAP host."
                                                 : "Could not connect to the IMAP host.");
  }
  const TlsContext tls = make_tls_client_context();
  if (!tls) throw MailError("IMAP TLS initialization failed.");
  try {
    c.stream->start_tls(tls, s.host);
  } catch (const NetError& e) {
    throw MailError(e.stage == NetStage::TlsInit ? "IMAP TLS initialization failed." : "IMAP TLS verification failed.");
  }
  // The reader keeps a reference to the stream object on the heap, so moving the ImapConnection
  // does not break it.
  c.reader = std::make_unique<LineReader>(*c.stream, ImapLimits::kInputBuffer);

  std::string greeting;
  try {
    greeting = imap_read_line(c);
  } catch (const std::exception&) {
    throw MailError("IMAP did not respond.");
  }
  const auto t = tokens(greeting, 2);
  if (t.empty() || t[0] != "*") throw MailError("Invalid IMAP greeting.");
  // PREAUTH means the server already counts the connection as signed in, so no LOGIN is sent.
  if (t.size() > 1 && ascii_iequals(t[1], "PREAUTH")) return c;
  if (t.size() < 2 || !ascii_iequals(t[1], "OK")) throw MailError("IMAP connection refused.");

  // The settings were validated above: neither text holds a control character, so no CR or LF
  // can reach the line.
  std::string login = "F1 LOGIN " + imap_quote_string(s.username) + " " + imap_quote_string(s.password) + "\r\n";
  // The line holds the password, so it is wiped once sent, before the wait for the answer. The
  // handler wipes it too, because a failed send skips the first wipe.
  try {
    send_line(c, login);
    OPENSSL_cleanse(login.data(), login.size());
    imap_read_tagged_response(c, "F1", false);
  } catch (const std::exception&) {
    OPENSSL_cleanse(login.data(), login.size());
    throw MailError("IMAP sign-in failed. Check the account or app password.");
  }
  return c;
}

void imap_check_sent_folder(const ImapSettings& s) {
  ImapConnection c = imap_connect_login(s);
  try {
    send_line(c, "F2 STATUS " + imap_encode_mailbox(s.mailbox) + " (MESSAGES)\r\n");
    imap_read_tagged_response(c, "F2", false);
  } catch (const std::exception&) {
    throw MailError("IMAP could not open the configured Sent folder.");
  }
}

void imap_append_sent_copy(const ImapSettings& s, std::string_view message) {
  ImapConnection c = imap_connect_login(s);
  try {
    // The number in braces announces the exact byte count of the message. The server must answer
    // "+" before those bytes are sent, and the CR LF after them ends the command without being
    // counted.
    send_line(c, "F2 APPEND " + imap_encode_mailbox(s.mailbox) + " (\\Seen) {" + std::to_string(message.size()) +
                     "}\r\n");
    imap_read_tagged_response(c, "F2", true);
    c.stream->write_all(message);
    c.stream->write_all("\r\n");
    imap_read_tagged_response(c, "F2", false);
  } catch (const std::exception&) {
    throw MailError("IMAP could not save the Sent copy.");
  }
}

bool save_sent_copy(const ImapSettings& s, std::string_view message) noexcept {
  try {
    imap_append_sent_copy(s, message);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace zarvo::mail
