// Compact JSON text written straight into a string: long stored lists are written and answered
// without building a JSON tree first. The text is the JSON library's compact form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::mail {

// A JSON string: quotes, backslashes and control characters escaped; an invalid UTF-8 sequence
// becomes U+FFFD.
void append_json_string(std::string& out, std::string_view text);
// A JSON string, or null.
void append_json_optional(std::string& out, const std::optional<std::string>& text);
// A JSON array of strings.
void append_json_strings(std::string& out, const std::vector<std::string>& texts);

}  // namespace zarvo::mail
