// The hand-over: re-check the prepared update, save the feed file and the pending record, start the
// update executable with raised rights through the launcher (which starts only a copy with the
// verified digest), and end the program half a second later.
#pragma once

#include <string>
#include <vector>

#include "src/lib/app_handle.h"
#include "src/update_protocol/records.h"
#include "src/update_protocol/result.h"
#include "src/updates/update_context.h"

namespace zarvo::updates {

// The update executable's arguments: "/P", "/R", "/UPDATE", "/ZARVOWAITPID=<pid>", and for a patch
// "/ZARVOFEED=<feed file path>". They are passed as a list, so the path needs no quoting.
std::vector<std::string> update_executable_args(long process_id, update::UpdatePhase phase,
                                                const std::string& feed_path);

update::Status install_app_update_job(const UpdateContext& context, AppHandle& app);

}  // namespace zarvo::updates
