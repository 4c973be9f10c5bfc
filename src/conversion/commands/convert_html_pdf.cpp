#include "src/conversion/commands/conversion_commands.h"
#include "src/conversion/html/html_settings.h"
#include "src/conversion/html/html_to_pdf.h"
#include "src/conversion/jobs/conversion_jobs.h"

namespace zarvo {

// One HTML document to PDF as a cancellable job in HtmlJobs. The id is registered before it is
// checked, so a malformed id is registered, refused and removed again.
CommandResult convert_html_pdf(CommandContext& ctx) {
  HtmlJobs& jobs = *ctx.states.html_jobs;
  std::string job_id = ctx.args.text("jobId");
  Bytes bytes = ctx.args.bytes("bytes");
  std::optional<std::string> source_path = ctx.args.opt_text("sourcePath");
  HtmlSettings settings = read_html_settings(ctx.args, "settings");

  Outcome<CancelFlag> registered = register_conversion_job(jobs, job_id);
  if (!registered.ok()) return CommandResult::fail(registered.message());

  Outcome<Bytes> outcome = run_blocking(
      [&] { return convert_html_to_pdf(ctx.app, job_id, bytes, source_path, settings, registered.value()); });
  Status removed = remove_conversion_job(jobs, job_id);
  if (!removed.ok()) return CommandResult::fail(removed.message());
  return answer_bytes(outcome);
}

}  // namespace zarvo
