#include "src/conversion/commands/conversion_commands.h"
#include "src/conversion/jobs/conversion_jobs.h"
#include "src/lib/managed_states.h"

namespace zarvo {

// Cancels an Office or PDF/A conversion by its job id; answers null whatever the id.
CommandResult cancel_office_conversion(CommandContext& ctx) {
  std::string job_id = ctx.args.text("jobId");
  cancel_conversion_job(job_id, *ctx.states.office_jobs);
  return CommandResult::ok(nullptr);
}

}  // namespace zarvo
