// Uploading a PDF or ZIP file to the verified share server script and making its download link.
#pragma once

#include <string>
#include <string_view>

#include "src/lib/command.h"

namespace zarvo::share {

inline constexpr std::size_t kMaxShareBytes = 100000000;
inline constexpr std::size_t kMaxPasswordBytes = 72;

// No C0 or C1 control character, no "/", ":" or "\", and no bidirectional formatting character
// (which could make the name show another extension than it has).
bool is_valid_share_pdf_name(std::string_view name);

// Two lower-case hex digits per byte.
std::string to_lower_hex(std::string_view bytes);

// Uploads the file and answers the share link. Throws ShareError with the message for the page.
std::string upload_share_file(const std::string& name, const Bytes& bytes, const std::string& password, bool is_pdf);

}  // namespace zarvo::share
