/*
 * Drops the pending update by deleting its record. A missing record or a failed delete still
 * answers success; only an unavailable updates folder is an error. The prepared update in memory
 * stays.
 */
#include "src/updates/pending_update.h"
#include "src/updates/update_commands.h"
#include "src/updates/update_store.h"

namespace zarvo::updates {

update::Status defer_app_update_job(const UpdateContext& context) {
  auto updates = updates_dir(context);
  if (!updates) return updates.take_error();
  remove_pending_update(updates.value());
  return {};
}

CommandResult defer_app_update(CommandContext&, const UpdateContext& context) {
  auto deferred = defer_app_update_job(context);
  if (!deferred) return CommandResult::fail(deferred.error());
  return CommandResult::ok();
}

}  // namespace zarvo::updates
