/*
 * Renders values as short text for messages, cutting long strings on UTF-8 character boundaries
 * and marking the cut with an ellipsis. Strings are quoted as JSON, while arrays and objects are
 * named by kind only, without their content.
 */
#include "src/lib/quoted_value.h"

#include <nlohmann/json.hpp>

namespace zarvo {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

// The length in bytes of the first `chars` characters of `text`.
std::size_t prefix_bytes(std::string_view text, std::size_t chars) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < chars && i < text.size(); ++n) {
    ++i;
    // Continuation bytes belong to the character before them.
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  // With fewer than chars characters this is text.size(), which callers read as "nothing was cut".
  return i;
}

}  // namespace

std::string bounded_text(std::string_view text, std::size_t chars) {
  const std::size_t keep = prefix_bytes(text, chars);
  std::string out(text.substr(0, keep));
  // bounded_text("abcdef", 3) gives "abc" plus the ellipsis; with 6 the text stays whole.
  if (keep < text.size()) out += kEllipsis;
  return out;
}

std::string quoted_text(std::string_view text) {
  const std::size_t keep = prefix_bytes(text, kQuotedValueChars);
  // Cut before escaping, so no escape sequence is split; invalid UTF-8 is replaced instead of
  // throwing.
  std::string out = nlohmann::json(std::string(text.substr(0, keep)))
                        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The last character is the closing quote, so the ellipsis lands inside the quotes.
  if (keep < text.size()) out.insert(out.size() - 1, kEllipsis);
  return out;
}

std::string quoted_name(std::string_view name) { return "`" + bounded_text(name) + "`"; }

std::string describe_json(const nlohmann::json& v) {
  using Json = nlohmann::json;
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::string: return "string " + quoted_text(v.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    // Signed and unsigned integers both end here.
    default: return "integer `" + v.dump() + "`";
  }
}

}  // namespace zarvo
