/*
 * Builds an outgoing message as one string: callers make complete header fields and a tree of
 * parts, and format_message joins them. Bodies are encoded when a leaf is made, so formatting
 * copies them unchanged and adds only headers, blank lines and boundaries. Multiparts are
 * formatted from the inside out, because a boundary can be settled only once the text it must not
 * occur in is known. The functions share no state, and is_transport_safe is a separate check on
 * the finished bytes that nothing here calls.
 */
#include "mail/mime_writer.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <ctime>
#include <stdexcept>

namespace zarvo::mail::mime {

namespace {

constexpr std::size_t kFoldAt = 78;   // preferred longest line
constexpr std::size_t kMaxLine = 998;  // longest line allowed, CR LF not counted

// Bytes from 0x80 up fail whether char is signed (they are negative) or unsigned (above 0x7E).
// Tab, CR and LF fail too, so a value that passes cannot break its header line.
bool printable_ascii(std::string_view s) {
  for (char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// Length of the UTF-8 sequence that starts with this byte (1 for a stray continuation byte).
std::size_t utf8_len(unsigned char b) {
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  if (b >= 0xC0) return 2;
  return 1;
}


// RFC 2047 "B" encoded words of UTF-8 text, never splitting a character, separated by folding
// white space. `used` is the length of the line before the first word.
std::string encoded_words(std::string_view text, std::size_t used) {
  constexpr std::size_t kOverhead = 12;  // =?utf-8?b? and ?=
  constexpr std::size_t kMaxWord = 75;
  std::string out;
  std::size_t i = 0;
  bool first = true;
  do {
    // The room shrinks with what is already on the line. After "Subject: " used is 9, so 78 - 9 -
    // 12 = 57 characters are left, rounded down to 56 for whole base64 groups, which carry 42
    // bytes. A later line has 65 free, cut to 63 by the word limit and then to 60, for 45 bytes.
    const std::size_t line_room = kFoldAt > used + kOverhead ? kFoldAt - used - kOverhead : 4;
    const std::size_t chars = std::min(line_room, kMaxWord - kOverhead) / 4 * 4;
    // The minimum of 4 lets the longest UTF-8 sequence fit in one word even where the line has
    // almost no room left.
    const std::size_t max_bytes = std::max<std::size_t>(chars / 4 * 3, 4);
    std::size_t end = i;
    while (end < text.size()) {
      const std::size_t len = utf8_len(static_cast<unsigned char>(text[end]));
      if (end + len - i > max_bytes) break;
      // A sequence cut off at the end of the text can push end past its size; substr then takes
      // what is there and the outer loop stops.
      end += len;
    }
    if (end == i && i < text.size()) end = std::min(text.size(), i + utf8_len(static_cast<unsigned char>(text[i])));
    if (!first) out += "\r\n ";
    out += "=?utf-8?b?" + base64(text.substr(i, end - i)) + "?=";
    first = false;
    used = 1;
    i = end;
  } while (i < text.size());
  return out;
}

char hex_digit(unsigned v) { return "0123456789ABCDEF"[v & 0xF]; }

std::string random_boundary() {
  unsigned char r[16];
  if (RAND_bytes(r, sizeof r) != 1) throw std::runtime_error("no random bytes");
  // "=_" never occurs in quoted-printable or base64 text, so the boundary cannot collide.
  std::string b = "=_zarvo_";
  for (unsigned char c : r) {
    b.push_back(hex_digit(c >> 4));
    b.push_back(hex_digit(c));
  }
  return b;
}

std::string quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

bool attr_char(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '&': case '+': case '-': case '.': case '^': case '_': case '`':
    case '{': case '|': case '}': case '~':
      return true;
    default:
      return false;
  }
}

void format_part(std::string& out, const Part& part) {
  // The content type alone decides: the body of a multipart and the children of a leaf are
  // ignored.
  if (!part.is_multipart()) {
    out += "Content-Type: " + part.content_type + "\r\n";
    for (const std::string& f : part.fields) out += f;
    out += "\r\n";
    out += part.body;
    return;
  }
  std::vector<std::string> rendered;
  for (const Part& child : part.children) {
    std::string text;
    format_part(text, child);
    rendered.push_back(std::move(text));
  }
  std::string boundary = random_boundary();
  // The rendered children include the boundaries of nested multiparts, so the new boundary is
  // tested against those as well as the bodies.
  for (bool clash = true; clash;) {
    clash = false;
    for (const std::string& text : rendered)
      if (text.find(boundary) != std::string::npos) clash = true;
    if (clash) boundary = random_boundary();
  }
  out += "Content-Type: " + part.content_type + ";\r\n boundary=" + quote(boundary) + "\r\n";
  for (const std::string& f : part.fields) out += f;
  out += "\r\n";
  // The CR LF after each child belongs to the delimiter that follows it, so a body without a final
  // line break still reads as one without.
  for (const std::string& text : rendered) out += "--" + boundary + "\r\n" + text + "\r\n";
  out += "--" + boundary + "--\r\n";
}

}  // namespace

std::string base64(std::string_view bytes) {
  // One byte more than the base64 text, for the NUL that EVP_EncodeBlock appends but does not
  // count: 4 input bytes need 4 * 2 + 1 = 9, and the resize below leaves 8.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string encode_base64_lines(const std::uint8_t* data, std::size_t size) {
  std::string out;
  out.reserve((size + 56) / 57 * 78);
  unsigned char line[80];
  // 57 bytes make exactly 76 characters, so padding can appear only in the last line. With CR LF a
  // full line takes the 78 reserved above. Empty input gives an empty string.
  for (std::size_t i = 0; i < size; i += 57) {
    const int n = EVP_EncodeBlock(line, data + i, static_cast<int>(std::min<std::size_t>(57, size - i)));
    out.append(reinterpret_cast<const char*>(line), static_cast<std::size_t>(n));
    out += "\r\n";
  }
  return out;
}

std::string encode_quoted_printable(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t pos = 0;
  for (;;) {
    std::size_t nl = text.find('\n', pos);
    const bool last = nl == std::string_view::npos;
    std::string_view line = text.substr(pos, last ? std::string_view::npos : nl - pos);
    // Only a CR directly before a LF is dropped; any other CR, including one that ends the text,
    // is encoded as =0D.
    if (!line.empty() && line.back() == '\r' && !last) line.remove_suffix(1);  // CR LF is one break

    std::string cur;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto b = static_cast<unsigned char>(line[i]);
      const bool at_end = i + 1 == line.size();
      std::string token;
      // A space or tab at the end of a line is encoded, since transport may strip trailing white
      // space. "=" must be encoded because it starts an escape.
      if ((b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !at_end)) {
        token.push_back(static_cast<char>(b));
      } else {
        token = {'=', hex_digit(b >> 4), hex_digit(b)};
      }
      // Column 76 is kept for the "=" of a soft break. Whole tokens move to the next line: with 74
      // characters in cur, "=3D" would make 77, so the break comes first and the escape is not
      // split.
      if (cur.size() + token.size() > 75) {
        out += cur + "=\r\n";
        cur.clear();
      }
      cur += token;
    }
    out += cur;
    // No break is added after the last line, so the output ends in CR LF only if the text ended in
    // a line break.
    if (last) break;
    out += "\r\n";
    pos = nl + 1;
  }
  return out;
}

Part text_part(std::string_view subtype, std::string_view utf8_text) {
  Part p;
  p.content_type = "text/" + std::string(subtype) + "; charset=utf-8";
  p.fields.push_back("Content-Transfer-Encoding: quoted-printable\r\n");
  p.body = encode_quoted_printable(utf8_text);
  return p;
}

Part binary_part(std::string_view content_type, const std::vector<std::uint8_t>& bytes) {
  Part p;
  p.content_type = std::string(content_type);
  p.fields.push_back("Content-Transfer-Encoding: base64\r\n");
  p.body = encode_base64_lines(bytes.data(), bytes.size());
  return p;
}

Part multipart(std::string_view subtype, std::vector<Part> children) {
  Part p;
  p.content_type = "multipart/" + std::string(subtype);
  p.children = std::move(children);
  return p;
}

std::string unstructured_field(std::string_view name, std::string_view utf8) {
  const std::string head = std::string(name) + ": ";
  // Text containing "=?" is encoded even when plain, because a reader could otherwise take it for
  // an encoded word and decode it.
  if (printable_ascii(utf8) && utf8.find("=?") == std::string_view::npos && head.size() + utf8.size() <= kFoldAt)
    return head + std::string(utf8) + "\r\n";
  return head + encoded_words(utf8, head.size()) + "\r\n";
}

std::string mailbox_field(std::string_view name, std::string_view display_name, std::string_view address) {
  const std::string head = std::string(name) + ": ";
  if (display_name.empty()) return head + std::string(address) + "\r\n";
  // Plain ASCII names as one quoted string; any other name as encoded words, which readers join
  // without the folding white space between them (RFC 2047, 6.2).
  std::string phrase;
  if (printable_ascii(display_name) && display_name.find("=?") == std::string_view::npos)
    phrase = quote(display_name);
  else
    phrase = encoded_words(display_name, head.size());
  const std::string start = head + phrase;
  const std::size_t nl = start.rfind('\n');
  // Only the last line of a folded phrase counts towards the room for the address. With 60
  // characters used, an address of 17 with its brackets fits (60 + 1 + 17 = 78); one of 18 goes on
  // a line of its own.
  const std::size_t used = nl == std::string::npos ? start.size() : start.size() - nl - 1;
  const std::string addr = "<" + std::string(address) + ">";
  if (used + 1 + addr.size() <= kFoldAt) return start + " " + addr + "\r\n";
  return start + "\r\n " + addr + "\r\n";
}

std::string address_list_field(std::string_view name, const std::vector<std::string>& addresses) {
  std::string out = std::string(name) + ": ";
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    // One address per line keeps the line length independent of how many there are.
    if (i > 0) out += ",\r\n ";
    out += addresses[i];
  }
  return out + "\r\n";
}

std::string attachment_disposition_field(std::string_view file_name) {
  const std::string simple = "Content-Disposition: attachment; filename=" + quote(file_name);
  if (printable_ascii(file_name) && simple.size() <= kFoldAt) return simple + "\r\n";
  // RFC 2231: the name as percent-encoded UTF-8, in numbered sections that never split an escape.
  std::vector<std::string> pieces;
  // Each piece is one plain character or one whole escape, and the loop below moves only whole
  // pieces. The bytes of one UTF-8 character may still fall into different sections, which readers
  // join.
  for (unsigned char c : file_name) {
    if (attr_char(c)) pieces.emplace_back(1, static_cast<char>(c));
    else pieces.push_back({'%', hex_digit(c >> 4), hex_digit(c)});
  }
  std::string out = "Content-Disposition: attachment";
  std::size_t i = 0;
  int section = 0;
  do {
    // Only the first section names the charset. It has room for 78 - 13 - 7 - 1 = 57 characters,
    // or 19 escapes; the 1 is kept for the ";" that follows if there is another section.
    std::string value = section == 0 ? "utf-8''" : "";
    const std::string attr = " filename*" + std::to_string(section) + "*=";
    while (i < pieces.size() && attr.size() + value.size() + pieces[i].size() + 1 <= kFoldAt) value += pieces[i++];
    out += ";\r\n" + attr + value;
    ++section;
  } while (i < pieces.size());
  return out + "\r\n";
}

std::string date_field(std::chrono::system_clock::time_point when) {
  // Fixed English names, because those from strftime depend on the locale. The tables are indexed
  // by tm_wday (0 is Sunday) and tm_mon (0 is January).
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "Date: %s, %02d %s %04d %02d:%02d:%02d +0000\r\n", kDays[tm.tm_wday], tm.tm_mday,
                kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string format_message(const std::vector<std::string>& top_fields, const Part& root) {
  std::string out;
  // The part's own header lines continue this block, and format_part writes the blank line that
  // ends it. A top field must therefore end in exactly one CR LF.
  for (const std::string& f : top_fields) out += f;
  format_part(out, root);
  return out;
}

bool is_transport_safe(std::string_view m) {
  std::size_t line = 0;
  for (std::size_t i = 0; i < m.size(); ++i) {
    const auto c = static_cast<unsigned char>(m[i]);
    if (c == 0 || c >= 0x80) return false;
    if (c == '\r') {
      if (i + 1 >= m.size() || m[i + 1] != '\n') return false;
      // Skips the LF of the pair, so any LF the loop meets below is a bare one and is refused.
      ++i;
      line = 0;
      continue;
    }
    if (c == '\n') return false;
    if (++line > kMaxLine) return false;
  }
  // An empty message fails. A multipart root ends with its closing boundary line and meets this; a
  // non-empty text leaf as root does so only if its text ends in a line break.
  return m.size() >= 2 && m.substr(m.size() - 2) == "\r\n";
}

}  // namespace zarvo::mail::mime
