/*
 * Checks one bare address and brings its domain into ASCII form. parse_email_address bounds and
 * trims the text, splits it, tests the local part against two grammars and hands the rest to
 * parse_domain, which tries IP addresses before host names. A broken rule ends in refuse, so the
 * caller sees the same message whichever it was. is_email_address runs the same parse and drops
 * the result.
 */
#include "mail/email_address.h"

#include <arpa/inet.h>
#include <glib.h>

#include <cstring>

#include "mail/mail_error.h"
#include "src/lib/text_rules.h"

namespace zarvo::mail {

namespace {

[[noreturn]] void refuse() { throw MailError(kCheckAddresses); }

bool is_atext(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminating NUL of its list, so a NUL byte must be excluded separately.
  return std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr && c != '\0';
}

bool valid_dot_atom(std::string_view s) {
  if (s.empty() || s.front() == '.' || s.back() == '.') return false;
  char prev = 0;
  for (char c : s) {
    if (c == '.') {
      if (prev == '.') return false;
    } else if (!is_atext(c)) {
      return false;
    }
    prev = c;
  }
  return true;
}

// RFC 5321 Quoted-string: printable ASCII other than '"' and '\', or a backslash pair.
bool valid_quoted_local(std::string_view s) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return false;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\') {
      // The escaped character must come before the closing quote. In the four bytes "a\" the
      // backslash has index 2, and 2 + 2 reaches the size, so the text is refused.
      if (i + 2 >= s.size()) return false;
      const char q = s[++i];
      if (q < 32 || q > 126) return false;
    } else if (c < 32 || c > 126 || c == '"') {
      return false;
    }
  }
  return true;
}

bool valid_host_name(std::string_view h) {
  if (h.empty() || h.size() > 253) return false;
  std::size_t start = 0;
  // The loop also runs when start equals the size, which gives a trailing dot its empty label: for
  // "a." start becomes 2 and the name is refused.
  while (start <= h.size()) {
    std::size_t end = h.find('.', start);
    if (end == std::string_view::npos) end = h.size();
    const std::string_view label = h.substr(start, end - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
      if (!ok) return false;
    }
    start = end + 1;
  }
  return true;
}

std::string parse_domain(std::string_view d) {
  unsigned char buf[sizeof(struct in6_addr)];
  if (d.size() >= 2 && d.front() == '[' && d.back() == ']') {
    const std::string inner(d.substr(1, d.size() - 2));
    if (inet_pton(AF_INET, inner.c_str(), buf) == 1) return "[" + inner + "]";
    if (inner.size() > 5 && ascii_iequals(inner.substr(0, 5), "IPv6:")) {
      const std::string v6 = inner.substr(5);
      if (inet_pton(AF_INET6, v6.c_str(), buf) == 1) return "[IPv6:" + v6 + "]";
    }
    refuse();
  }
  const std::string bare(d);
  // A host name cannot hold a colon, so such text is either a bare IPv6 address, which gains its
  // tag and brackets here, or refused.
  if (bare.find(':') != std::string::npos) {
    if (inet_pton(AF_INET6, bare.c_str(), buf) == 1) return "[IPv6:" + bare + "]";
    refuse();
  }
  bool ascii = true;
  for (char c : bare)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  if (ascii) {
    if (!valid_host_name(bare)) refuse();
    return bare;
  }
  // An international domain name travels in its ASCII (ACE) form.
  if (!g_utf8_validate(bare.data(), static_cast<gssize>(bare.size()), nullptr)) refuse();
  gchar* ace = g_hostname_to_ascii(bare.c_str());
  if (!ace) refuse();
  std::string out(ace);
  g_free(ace);
  // The ACE form can be longer than the name as typed, so the length limits are applied to the
  // converted name.
  if (!valid_host_name(out)) refuse();
  return out;
}

}  // namespace

Mailbox parse_email_address(std::string_view text) {
  if (text.size() > kMaxAddressBytes) refuse();
  const std::string s = trim_white_space(text);
  // Taking the last "@" keeps a quoted local part whole when it contains one itself, as in
  // "a@b"@host.
  const std::size_t at = s.rfind('@');
  if (at == std::string::npos) refuse();
  const std::string local = s.substr(0, at);
  const std::string domain = s.substr(at + 1);
  if (local.empty() || local.size() > 64) refuse();
  if (!valid_dot_atom(local) && !valid_quoted_local(local)) refuse();
  if (domain.empty()) refuse();
  return Mailbox{local, parse_domain(domain)};
}

bool is_email_address(std::string_view text) {
  try {
    parse_email_address(text);
    return true;
  } catch (const MailError&) {
    return false;
  }
}

}  // namespace zarvo::mail
