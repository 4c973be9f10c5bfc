// The updates folder and the anti-rollback sequence store.
#pragma once

#include <filesystem>

#include "src/update_protocol/records.h"
#include "src/update_protocol/result.h"
#include "src/updates/update_context.h"

namespace zarvo::updates {

inline constexpr const char* kSequenceFile = "sequence.dpapi";
inline constexpr const char* kSequenceTemp = "sequence.new";

// "<per-user data folder>/updates", created with its missing parents on every call.
// UPDATE_STORAGE_ERROR when it cannot be resolved or made.
update::Result<std::filesystem::path> updates_dir(const UpdateContext& context);

// Accepts a manifest whose sequence is above the stored one, or equal to it with the same claims
// digest, and then rewrites the store durably; UPDATE_ROLLBACK_REJECTED otherwise (the store stays
// as it was). UPDATE_BUSY when the store's lock is poisoned; UPDATE_STORAGE_ERROR or the protected
// storage code when the record cannot be read, unprotected, parsed or written.
update::Status check_update_sequence(const UpdateContext& context, const std::filesystem::path& updates,
                                     const update::Manifest& claims);

}  // namespace zarvo::updates
