// Per-user protection of small secrets: AES-256-GCM with a random key kept in a 0600 key file in
// the user's configuration folder. It stops casual reading of the data files and detects any
// change, but anyone who can read the user's files can read the key as well.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace zarvo::platform {

// Both answer nullopt on any failure (unreadable or unwritable key, changed, truncated or foreign
// blob); callers turn that into their one storage error code.
std::optional<std::vector<std::uint8_t>> protect_bytes(const std::vector<std::uint8_t>& plain);
std::optional<std::vector<std::uint8_t>> unprotect_bytes(const std::vector<std::uint8_t>& blob);

// Where the key lives: <config home>/<identifier>/user-key (the folder 0700, the file 0600).
std::filesystem::path protection_key_path();

}  // namespace zarvo::platform
