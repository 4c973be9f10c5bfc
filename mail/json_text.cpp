/*
 * Appends JSON strings, nulls and string arrays to a caller's buffer without clearing it, so calls
 * can be chained to compose a larger text. Everything textual ends in append_json_string, which
 * repairs broken UTF-8 only when the check finds some.
 */
#include "mail/json_text.h"

#include <glib.h>

#include "mail/text_rules.h"

namespace zarvo::mail {

namespace {

void append_escaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
}

// True when the text is whole UTF-8 (NUL characters allowed).
bool valid_utf8(std::string_view text) {
  const char* end = nullptr;
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    if (g_utf8_validate(p, static_cast<gssize>(left), &end)) return true;
    // g_utf8_validate also stops at a NUL when given a length. For "a", NUL, "b" it stops at index
    // 1, and the check resumes at "b" with one byte left.
    if (*end != '\0') return false;
    left -= static_cast<std::size_t>(end - p) + 1;
    p = end + 1;
  }
  return true;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  if (valid_utf8(text)) append_escaped(out, text);
  else append_escaped(out, to_valid_utf8(text));
  out += '"';
}

void append_json_optional(std::string& out, const std::optional<std::string>& text) {
  if (text) append_json_string(out, *text);
  else out += "null";
}

void append_json_strings(std::string& out, const std::vector<std::string>& texts) {
  out += '[';
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += ',';
    append_json_string(out, texts[i]);
  }
  out += ']';
}

}  // namespace zarvo::mail
