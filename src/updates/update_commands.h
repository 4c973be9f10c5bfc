// The command bodies of the update commands, each with the update context it works with. The
// registration installs them with the program's own context; tests call them with theirs.
#pragma once

#include <string>

#include "src/lib/command.h"
#include "src/update_protocol/result.h"
#include "src/updates/update_context.h"

namespace zarvo::updates {

CommandResult check_for_updates(CommandContext& ctx, const UpdateContext& context);
CommandResult download_app_update(CommandContext& ctx, const UpdateContext& context);
CommandResult install_app_update(CommandContext& ctx, const UpdateContext& context);
CommandResult resume_app_update(CommandContext& ctx, const UpdateContext& context);
CommandResult repair_app_files(CommandContext& ctx, const UpdateContext& context);
CommandResult has_pending_app_update(CommandContext& ctx, const UpdateContext& context);
CommandResult defer_app_update(CommandContext& ctx, const UpdateContext& context);

// The repair of the program's own files through the full installer, when a tool repaired by the
// installer is not ready. UPDATE_REPAIR_NOT_NEEDED otherwise.
update::Result<std::string> repair_app_files_job(const UpdateContext& context, AppHandle& app);

// Whether "pending-update.dpapi" exists (it is not read); the updates folder's error otherwise.
update::Result<bool> has_pending_app_update_job(const UpdateContext& context);

// Deletes the pending record, ignoring any failure to delete.
update::Status defer_app_update_job(const UpdateContext& context);

}  // namespace zarvo::updates
