// Bare e-mail addresses as the message builder and the SMTP envelope use them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarvo::mail {

// A checked address: the local part as given and the domain in its ASCII form (an international
// domain name in its ACE form, an IPv6 address as "[IPv6:...]"), so the address is 7-bit and safe
// in a header or an SMTP command.
struct Mailbox {
  std::string local;
  std::string domain;
  std::string address() const { return local + "@" + domain; }
};

inline constexpr const char* kCheckAddresses = "Check the email addresses.";

// The longest address text accepted, white space around it included: the length is judged before
// the text is trimmed, so padding never carries a huge text past the rules.
inline constexpr std::size_t kMaxAddressBytes = 320;

// Refuses a text longer than kMaxAddressBytes, trims Unicode white space and parses one bare
// address (local part "@" domain, split at the last "@"): a local part of 1 to 64 bytes that is a
// dot-atom or a quoted string of printable ASCII, and a domain that is a host name, an
// international host name or an IP address (optionally in square brackets). A display-name form is
// refused. Throws MailError(kCheckAddresses).
Mailbox parse_email_address(std::string_view text);

// True when parse_email_address accepts `text`.
bool is_email_address(std::string_view text);

}  // namespace zarvo::mail
