// The address of the share server script: parsed the way a browser parses an absolute URL and
// accepted only as an HTTPS address with a host and without user name, password, query or fragment.
#pragma once

#include <string>
#include <string_view>

namespace zarvo::share {

inline constexpr const char* kUrlNotParseable = "Enter the HTTPS URL of the PHP script.";
inline constexpr const char* kUrlNotAccepted = "Enter the HTTPS URL of the PHP script without a query or fragment.";

// The normalised address: scheme and host in lower case, IDN host in its ASCII form, path
// characters percent-encoded, dot segments resolved, a missing path as "/", port 443 dropped.
// Throws ShareError with one of the two messages above.
std::string validate_share_script_url(std::string_view text);

// The address with one query pair appended; the value must not need escaping.
std::string with_query_pair(const std::string& normalised_url, std::string_view name, std::string_view value);

}  // namespace zarvo::share
