// The update check: fetch the signed manifest, verify it, pass the sequence store, work out the
// route for this installation, answer the status and cache the verified token.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "src/lib/app_handle.h"
#include "src/update_protocol/result.h"
#include "src/updates/update_context.h"

namespace zarvo::updates {

// The configured manifest address: none when missing, null or empty. UPDATE_CONFIG_INVALID when
// the compiled configuration does not read.
update::Result<std::optional<std::string>> load_manifest_url(const UpdateContext& context);

// The whole check; answers the UpdateStatus as JSON or one error code.
update::Result<nlohmann::ordered_json> check_for_updates_job(const UpdateContext& context);

}  // namespace zarvo::updates
