#include "src/lib/managed_states.h"
#include "src/lib/print_callers.h"
#include "src/lib/print_window_commands.h"

namespace zarvo {

// The document window could not prepare the PDF for the job id; the print window shows why.
CommandResult fail_print_document(CommandContext& ctx) {
  const std::string job_id = ctx.args.text("jobId");
  const std::string error = ctx.args.text("error");
  if (auto refused = refuse_unless(ctx, kDocumentWindow, kRefusePrepareData)) return *refused;
  auto document = ctx.states.print_job->document.lock();
  if (*document && (*document)->id == job_id) (*document)->error = error;
  return CommandResult::ok(nullptr);
}

}  // namespace zarvo
