// How failure texts show a value the page sent: never more than a short prefix of it, so a huge
// wrong value never comes back as a huge message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zarvo {

// The most characters of a value that a failure text shows.
inline constexpr std::size_t kQuotedValueChars = 60;

// At most `chars` characters of `text` (UTF-8; a byte that starts no character counts as one),
// followed by "…" when more was cut off.
std::string bounded_text(std::string_view text, std::size_t chars = kQuotedValueChars);

// A text value as failure texts quote it: in double quotes with JSON escapes, cut as by
// bounded_text with the "…" inside the quotes ("\"AAAA…\"").
std::string quoted_text(std::string_view text);

// A name (a member, a variant) between backticks, cut as by bounded_text.
std::string quoted_name(std::string_view name);

// A JSON value as the JSON-type wording of argument failures names it ("null", "boolean `true`",
// "string \"…\"", "sequence", "map", "floating point `1.5`", "integer `7`"), for texts such as
// "invalid type: <this>, expected a string".
std::string describe_json(const nlohmann::json& v);

}  // namespace zarvo
