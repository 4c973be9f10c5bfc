/*
 * Prepares an update download with repair off, so the running version itself is refused, and
 * answers the prepared file's path; an absent "forceFull" counts as false.
 */
#include "src/updates/prepare_update_download.h"
#include "src/updates/update_commands.h"

namespace zarvo::updates {

CommandResult download_app_update(CommandContext& ctx, const UpdateContext& context) {
  const bool force_full = ctx.args.opt_boolean("forceFull").value_or(false);
  auto prepared = prepare_update_download(context, ctx.app, false, force_full);
  if (!prepared) return CommandResult::fail(prepared.error());
  return CommandResult::ok(prepared.value());
}

}  // namespace zarvo::updates
