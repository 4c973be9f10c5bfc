/*
 * Parses and prints versions. parse_version cuts the text at each dot and hands the parts to
 * parse_u32, which holds the digit and range rules; version_text prints the three numbers back, so
 * a "+" or leading zeros do not survive a round trip.
 */
#include "src/update_protocol/version.h"

#include <optional>

#include "src/update_protocol/error_codes.h"

namespace zarvo::update {

namespace {

std::optional<std::uint32_t> parse_u32(std::string_view part) {
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so value is at most 4,294,967,295 before the next step and value *
    // 10 + 9 cannot overflow 64 bits.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

Result<Version> parse_version(std::string_view text) {
  std::uint32_t parts[3];
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (count == 3) return Error{codes::kManifestInvalid};
    auto value = parse_u32(part);
    if (!value) return Error{codes::kManifestInvalid};
    parts[count++] = *value;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (count != 3) return Error{codes::kManifestInvalid};
  return Version{parts[0], parts[1], parts[2]};
}

std::string version_text(const Version& version) {
  return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
         std::to_string(version.patch);
}

}  // namespace zarvo::update
