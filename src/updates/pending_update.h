// The pending update: which update executable was handed the installation, kept protected in
// "pending-update.dpapi" until the next start settles it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "src/update_protocol/records.h"
#include "src/update_protocol/result.h"

namespace zarvo::updates {

inline constexpr const char* kPendingFile = "pending-update.dpapi";
inline constexpr const char* kPendingTemp = "pending.new";
inline constexpr std::uint64_t kMaxPendingBytes = 204'800;

struct Pending {
  std::string token;
  update::UpdatePhase phase = update::UpdatePhase::Full;
  std::optional<std::string> follow_patch;  // phase "base" only
};

// UPDATE_STORAGE_ERROR when the file is missing or unreadable; UPDATE_MANIFEST_INVALID when it is
// larger than 204,800 bytes (refused before reading) or does not read as a record; the protected
// storage code when it cannot be unprotected.
update::Result<Pending> read_pending_update(const std::filesystem::path& updates);

// Writes the record durably through "pending.new". UPDATE_STORAGE_ERROR, or the protected storage
// code.
update::Status write_pending_update(const std::filesystem::path& updates, const Pending& pending);

// Deletes the record; every failure is ignored.
void remove_pending_update(const std::filesystem::path& updates);

}  // namespace zarvo::updates
