// The office component installation: check the office tool, download and verify the package,
// extract it, complete and verify the tree, and swap it into place while no conversion runs.
#pragma once

#include <nlohmann/json.hpp>

#include "src/components/component_context.h"
#include "src/lib/app_handle.h"
#include "src/lib/command.h"
#include "src/lib/managed_states.h"
#include "src/update_protocol/result.h"

namespace zarvo::components {

// The whole installation, holding the component install lock throughout. Answers the
// ComponentStatus, or one of the COMPONENT_ codes. Throws when a hashing thread of the
// verification fails (the lock is then poisoned for the rest of the run).
update::Result<nlohmann::ordered_json> run_office_component_install(AppHandle& app, OfficeJobs& office_jobs,
                                                                   const ComponentContext& context);

// The command bodies with the given context.
CommandResult install_office_component(CommandContext& ctx, const ComponentContext& context);
CommandResult office_component_status(CommandContext& ctx, const ComponentContext& context);

}  // namespace zarvo::components
