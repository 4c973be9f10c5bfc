// The manifest cache: the text of the last verified manifest token, kept in memory for this run.
#pragma once

#include <optional>
#include <string>

#include "src/update_protocol/result.h"
#include "src/updates/update_context.h"

namespace zarvo::updates {

// Empties the cache, or fills it with `token`. UPDATE_BUSY when its lock is poisoned.
update::Status set_manifest_cache(UpdateState& state, std::optional<std::string> token);

// A copy of the cached token (none when empty). UPDATE_BUSY when its lock is poisoned.
update::Result<std::optional<std::string>> read_manifest_cache(UpdateState& state);

// Replaces the prepared update, or reads a copy of it. UPDATE_BUSY when the slot's lock is poisoned.
update::Status set_prepared_update(UpdateState& state, PreparedUpdate prepared);
update::Result<std::optional<PreparedUpdate>> read_prepared_update(UpdateState& state);

}  // namespace zarvo::updates
