/*
 * Prepares an update download that repairs the program's own files, but only when the tool
 * inspection finds that the installer is needed.
 */
#include "src/integrity/inspect_tools.h"
#include "src/updates/prepare_update_download.h"
#include "src/updates/update_codes.h"
#include "src/updates/update_commands.h"

namespace zarvo::updates {

update::Result<std::string> repair_app_files_job(const UpdateContext& context, AppHandle& app) {
  if (!integrity::tools_need_installer(integrity::inspect_tools(app, context.tools))) {
    return update::Error{codes::kRepairNotNeeded};
  }
  // `repair` is true because a repair may have to fetch the version that is already running.
  return prepare_update_download(context, app, true, true);
}

CommandResult repair_app_files(CommandContext& ctx, const UpdateContext& context) {
  auto prepared = repair_app_files_job(context, ctx.app);
  if (!prepared) return CommandResult::fail(prepared.error());
  return CommandResult::ok(prepared.value());
}

}  // namespace zarvo::updates
