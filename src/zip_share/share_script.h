// The share server script that the user installs on an HTTPS host of their own. The program
// carries its text as a template whose one placeholder takes the upload key's hash.
#pragma once

#include <string>
#include <string_view>

namespace zarvo::share {

inline constexpr std::string_view kUploadKeyHashPlaceholder = "__ZARVO_UPLOAD_KEY_HASH__";
inline constexpr const char* kDefaultScriptName = "zarvo-zip-share.php";

// The template text, with CRLF line ends.
std::string_view share_script_template();

// The script to write out: the template with every placeholder replaced by the key hash.
std::string share_script_text(std::string_view key_hash);

}  // namespace zarvo::share
