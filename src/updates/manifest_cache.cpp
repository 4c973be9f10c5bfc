/*
 * Guards the two pieces of update state kept in memory: the verified token under cache_lock and
 * the prepared update under slot_lock. Each function holds its one lock only for a single copy or
 * move, so a read followed by a write is not one step; prepare_update_download and
 * install_app_update_job hold update_lock around theirs.
 */
#include "src/updates/manifest_cache.h"

#include "src/updates/update_codes.h"

namespace zarvo::updates {

update::Status set_manifest_cache(UpdateState& state, std::optional<std::string> token) {
  PoisonableMutex::Guard guard;
  if (!state.cache_lock.take(guard)) return update::Error{codes::kBusy};
  state.manifest_cache = std::move(token);
  return {};
}

update::Result<std::optional<std::string>> read_manifest_cache(UpdateState& state) {
  PoisonableMutex::Guard guard;
  if (!state.cache_lock.take(guard)) return update::Error{codes::kBusy};
  return state.manifest_cache;
}

update::Status set_prepared_update(UpdateState& state, PreparedUpdate prepared) {
  PoisonableMutex::Guard guard;
  if (!state.slot_lock.take(guard)) return update::Error{codes::kBusy};
  state.prepared = std::move(prepared);
  return {};
}

update::Result<std::optional<PreparedUpdate>> read_prepared_update(UpdateState& state) {
  PoisonableMutex::Guard guard;
  if (!state.slot_lock.take(guard)) return update::Error{codes::kBusy};
  return state.prepared;
}

}  // namespace zarvo::updates
