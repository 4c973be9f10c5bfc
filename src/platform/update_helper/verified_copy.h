// The helper's copy of the update executable: made in a new folder that only the helper's user
// (root) can enter, then hashed there, so that what is started is exactly what was verified.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "src/platform/private_copy.h"

namespace zarvo::platform::update_helper {

struct VerifiedCopy {
  enum class Outcome {
    Verified,    // `copy` holds exactly the expected bytes
    Refused,     // the source is not a regular file of the expected owner, size and SHA-256
    CopyFailed,  // the copy could not be written
  };
  Outcome outcome = Outcome::Refused;
  PrivateCopy copy;  // only for Verified
};

// Copies `source` into a new folder below `parent` and hashes the copy. `owner`, when given, is
// the user who asked for the start: the source must belong to that user, so the helper never
// copies a file the user could not have read. Nothing is left behind unless the copy is verified.
VerifiedCopy make_verified_copy(const std::filesystem::path& source, const std::string& sha256_hex,
                                std::uint64_t bytes, std::optional<uid_t> owner,
                                const std::filesystem::path& parent);

// The lower-case hex SHA-256 of the file, or none when it cannot be read.
std::optional<std::string> file_sha256(const std::filesystem::path& file);

}  // namespace zarvo::platform::update_helper
