// The upload key: the one credential between the program and its share server script.
#pragma once

#include <string>
#include <string_view>

namespace zarvo::share {

// Two random version-4 UUIDs in simple form (32 lower-case hex digits each), joined.
std::string new_upload_key();

// Exactly 64 characters from 0-9 and a-f.
bool is_lower_hex_64(std::string_view text);

// SHA-256 of the key's characters as text, in lower-case hex: the value the script holds.
std::string upload_key_hash(std::string_view key);

// Overwrites a secret's characters before the text is released.
void wipe_secret(std::string& secret);

}  // namespace zarvo::share
