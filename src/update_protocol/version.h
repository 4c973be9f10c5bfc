// Versions: three unsigned 32-bit numbers joined by ".".
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "src/update_protocol/result.h"

namespace zarvo::update {

struct Version {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  auto operator<=>(const Version&) const = default;  // major, then minor, then patch
};

// Exactly three parts split at "."; each one or more ASCII digits, optionally after one "+", at
// most 4,294,967,295, leading zeros allowed. Otherwise UPDATE_MANIFEST_INVALID.
Result<Version> parse_version(std::string_view text);

// major "." minor "." patch in decimal without leading zeros.
std::string version_text(const Version& version);

}  // namespace zarvo::update
