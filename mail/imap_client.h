// The program's own IMAP client (IMAP4rev1 over TLS from the first byte) with two uses: storing
// the Sent copy of a delivered message (APPEND) and testing that the Sent folder opens (STATUS).
//
// A general IMAP library is not used: the client must send exactly these few lines (fixed tags,
// no LOGOUT, no close alert) and enforce the line, answer and time limits below.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "mail/email_config.h"
#include "mail/line_reader.h"
#include "mail/mail_stream.h"

namespace zarvo::mail {

struct ImapLimits {
  static constexpr std::size_t kMaxAddresses = 3;
  static constexpr std::chrono::milliseconds kConnectTimeout{8000};
  static constexpr std::chrono::milliseconds kIoTimeout{8000};
  static constexpr std::size_t kInputBuffer = 8192;
  static constexpr std::size_t kMaxLine = 16384;  // CR LF included
  static constexpr int kMaxLinesPerAnswer = 64;
};

// A signed-in connection; closing it sends nothing (no LOGOUT, no TLS close alert).
struct ImapConnection {
  std::unique_ptr<MailStream> stream;
  std::unique_ptr<LineReader> reader;
};

// Internal failures between the operations of the client; callers replace them by their texts.
struct ImapProtocolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
inline constexpr const char* kInvalidImapResponse = "Invalid IMAP response";
inline constexpr const char* kImapCommandFailed = "IMAP command failed";

// Throws MailError with the text of the failing step.
ImapConnection imap_connect_login(const ImapSettings& settings);
// One response line with its CR LF. Throws ImapProtocolError or NetError.
std::string imap_read_line(ImapConnection& connection);
// Waits for the tagged OK (or "+" when a continuation is awaited), skipping untagged data.
// Throws ImapProtocolError or NetError.
void imap_read_tagged_response(ImapConnection& connection, std::string_view tag, bool continuation);

std::string imap_quote_string(std::string_view text);
// Modified UTF-7 (RFC 3501 5.1.3), as a quoted string.
std::string imap_encode_mailbox(std::string_view name);

// Throw MailError with the page's text.
void imap_check_sent_folder(const ImapSettings& settings);
void imap_append_sent_copy(const ImapSettings& settings, std::string_view message);

// True when the copy is stored; every failure gives false.
bool save_sent_copy(const ImapSettings& settings, std::string_view message) noexcept;

}  // namespace zarvo::mail
