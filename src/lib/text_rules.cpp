/*
 * Reads UTF-8 byte strings as Unicode characters and answers questions about them. next_char is
 * the one decoder: the scanning functions step through the text with it, so they agree on where a
 * character ends and on how broken input counts. The path separator and ASCII case functions work
 * on bytes instead, which is enough because no byte of a multi-byte UTF-8 character is below 0x80.
 */
#include "src/lib/text_rules.h"

namespace zarvo {

namespace {

// Decodes one scalar value at text[i]; advances i. Invalid or overlong sequences and surrogates
// give U+FFFD and consume one byte.
char32_t next_char(std::string_view text, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t c = 0;
  char32_t min = 0;
  // The lead byte's high bits give the length; min is the smallest value that needs this length
  // and exposes overlong forms later.
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    c = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    c = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    c = b0 & 0x07;
    min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  // A sequence cut off by the end of the text: only its lead byte is consumed, so the bytes after
  // it are judged on their own.
  if (i + len > text.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // The bytes C0 80 decode to 0, below the minimum 0x80, so they count as two invalid bytes
  // instead of a hidden NUL.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return c;
}

}  // namespace

std::vector<char32_t> decode_utf8(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) out.push_back(next_char(text, i));
  return out;
}

// Decodes and encodes again. The result can be longer than the input, since one invalid byte
// becomes the three bytes of U+FFFD.
std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : decode_utf8(text)) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool is_control_char(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Characters must be decoded first: "À" is C3 80, and its second byte alone would pass for the
// control character U+0080.
bool contains_control_char(std::string_view text) {
  for (std::size_t i = 0; i < text.size();)
    if (is_control_char(next_char(text, i))) return true;
  return false;
}

bool contains_white_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size();)
    if (is_white_space(next_char(text, i))) return true;
  return false;
}

bool contains_path_separator(std::string_view text) {
  return text.find('/') != std::string_view::npos || text.find('\\') != std::string_view::npos;
}

std::string trim_white_space(std::string_view text) {
  // begin == text.size() means that no other character than white space was seen yet. For "  a b "
  // begin becomes 2 and end 5, so the inner space stays. The kept bytes are copied as they are,
  // invalid ones included.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    if (!is_white_space(next_char(text, i))) {
      if (begin == text.size()) begin = at;
      end = i;
    }
  }
  if (begin == text.size()) return {};
  return std::string(text.substr(begin, end - begin));
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) next_char(text, i);
  return n;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Folding keeps the length, so texts of different size can be refused before any copy is made.
bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

bool ascii_iends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && ascii_iequals(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace zarvo
