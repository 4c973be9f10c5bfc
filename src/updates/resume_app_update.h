// Settling a pending update at the next start: completed, continue with the follow patch, fall
// back to the full package, or ask for a new check.
#pragma once

#include <nlohmann/json.hpp>

#include "src/lib/app_handle.h"
#include "src/update_protocol/result.h"
#include "src/updates/update_context.h"

namespace zarvo::updates {

inline constexpr const char* kNoticeCompleted = "Update completed.";
inline constexpr const char* kNoticeContinuePatch = "Continuing with Patch.";
inline constexpr const char* kNoticeFullInstead = "Patch was not applied. Continuing with Full update.";
inline constexpr const char* kTransactionDir = ".zarvo-patch-transaction";

// Answers the ResumeResult {prepared, notice, update}, or one error code.
update::Result<nlohmann::ordered_json> resume_app_update_job(const UpdateContext& context, AppHandle& app);

}  // namespace zarvo::updates
