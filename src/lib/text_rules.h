// Character rules of the program's texts: UTF-8 read as Unicode, control and white-space
// characters, and ASCII-only case handling (as file-name comparisons and the mail rules use it).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

// The UTF-8 text as Unicode scalar values; an invalid sequence counts as U+FFFD.
std::vector<char32_t> decode_utf8(std::string_view text);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

// U+0000..U+001F or U+007F..U+009F.
bool is_control_char(char32_t c);
// Unicode White_Space.
bool is_white_space(char32_t c);

bool contains_control_char(std::string_view text);
bool contains_white_space(std::string_view text);
// "/" or "\".
bool contains_path_separator(std::string_view text);

// Leading and trailing Unicode White_Space removed.
std::string trim_white_space(std::string_view text);
// Number of Unicode scalar values.
std::size_t char_count(std::string_view text);

// Only A-Z and a-z fold.
std::string ascii_lower(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);
bool ascii_iends_with(std::string_view text, std::string_view suffix);

}  // namespace zarvo
