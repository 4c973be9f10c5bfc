/*
 * Tells whether a pending update record exists. It only looks the file up and never reads it, so a
 * damaged record counts as pending too, and a failed lookup answers false, not an error.
 */
#include <sys/stat.h>

#include "src/updates/pending_update.h"
#include "src/updates/update_commands.h"
#include "src/updates/update_store.h"

namespace zarvo::updates {

update::Result<bool> has_pending_app_update_job(const UpdateContext& context) {
  auto updates = updates_dir(context);
  if (!updates) return updates.take_error();
  struct stat st {};
  return ::stat((updates.value() / kPendingFile).c_str(), &st) == 0;
}

CommandResult has_pending_app_update(CommandContext&, const UpdateContext& context) {
  auto pending = has_pending_app_update_job(context);
  if (!pending) return CommandResult::fail(pending.error());
  return CommandResult::ok(pending.value());
}

}  // namespace zarvo::updates
