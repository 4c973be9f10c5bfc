#include "src/conversion/commands/conversion_commands.h"
#include "src/conversion/jobs/conversion_jobs.h"
#include "src/lib/managed_states.h"

namespace zarvo {

// Cancels an HTML conversion by its job id; answers null whatever the id.
CommandResult cancel_html_conversion(CommandContext& ctx) {
  std::string job_id = ctx.args.text("jobId");
  cancel_conversion_job(job_id, *ctx.states.html_jobs);
  return CommandResult::ok(nullptr);
}

}  // namespace zarvo
