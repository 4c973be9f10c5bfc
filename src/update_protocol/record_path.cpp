/*
 * Judges record paths by their text alone, without looking at the disk. is_valid_record_path holds
 * the general rule; validate_base_files applies it to the entries of a list and adds the prefix,
 * uniqueness, size and digest rules for tool files. The first breach ends either check, so a
 * failure does not say which entry or rule was at fault.
 */
#include "src/update_protocol/record_path.h"

#include <set>
#include <string>

#include "src/update_protocol/error_codes.h"
#include "src/update_protocol/text_codec.h"

namespace zarvo::update {

namespace {

// The name up to the first dot counts, so NUL.txt and com1.tar.gz are reserved, while com0 and
// com10 are not.
bool is_reserved_stem(std::string_view component) {
  const std::string stem = ascii_lower(component.substr(0, component.find('.')));
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
  if (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' &&
      stem[3] <= '9') {
    return true;
  }
  return false;
}

bool is_allowed_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
         c == '-' || c == '.' || c == '_';
}

}  // namespace

bool is_valid_record_path(std::string_view path) {
  if (path.empty() || path.size() > 239) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view component =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // A leading, doubled or trailing slash shows up as an empty component, which is how absolute
    // paths are refused.
    if (component.empty() || component == "." || component == "..") return false;
    if (component.back() == ' ' || component.back() == '.') return false;
    for (char c : component) {
      // NUL, ':' and '\' are outside the allowed set as well.
      if (!is_allowed_byte(c)) return false;
    }
    if (is_reserved_stem(component)) return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

bool has_base_file_prefix(std::string_view path) {
  return path.starts_with("java/") || path.starts_with("veraPDF-1.30.3/") ||
         path.starts_with("webview2-fixed/");
}

Status validate_base_files(const std::vector<FileHash>& files) {
  if (files.empty() || files.size() > 64) return Error{codes::kManifestInvalid};
  std::uint64_t total = 0;
  std::set<std::string> seen;
  for (const auto& entry : files) {
    // Tested before the addition so that the sum cannot wrap around to a small total and pass the
    // limit below.
    if (entry.bytes > UINT64_MAX - total) return Error{codes::kManifestInvalid};
    total += entry.bytes;
    if (entry.path.size() < 5 || !is_valid_record_path(entry.path) || !has_base_file_prefix(entry.path)) {
      return Error{codes::kManifestInvalid};
    }
    // java/A.jar and java/a.jar clash here, since both lower to one key.
    if (!seen.insert(ascii_lower(entry.path)).second) return Error{codes::kManifestInvalid};
    if (entry.bytes < 1 || entry.bytes > (1ull << 29)) return Error{codes::kManifestInvalid};
    if (!is_sha256_hex(entry.sha256)) return Error{codes::kManifestInvalid};
  }
  if (total > (1ull << 30)) return Error{codes::kManifestInvalid};
  return {};
}

}  // namespace zarvo::update
