/*
 * Runs a PDF/A conversion as a job in the map that Office conversions use, so a component install
 * refuses its swap while one is registered.
 */
#include "src/conversion/commands/conversion_commands.h"
#include "src/conversion/jobs/conversion_jobs.h"
#include "src/conversion/pdfa/pdfa_convert.h"
#include "src/conversion/pdfa/pdfa_runtime.h"

namespace zarvo {

// One PDF to a validated PDF/A-2b file as a cancellable job in OfficeJobs.
CommandResult convert_pdfa(CommandContext& ctx) {
  OfficeJobs& jobs = *ctx.states.office_jobs;
  std::string job_id = ctx.args.text("jobId");
  Bytes bytes = ctx.args.bytes("bytes");

  std::optional<PdfaRuntime> runtime = locate_pdfa_runtime();
  if (!runtime) return CommandResult::fail("PDF/A conversion and validation components are unavailable.");
  Outcome<CancelFlag> registered = register_conversion_job(jobs, job_id);
  if (!registered.ok()) return CommandResult::fail(registered.message());

  Outcome<Bytes> outcome = run_blocking([&] {
    // The input is moved from here, so bytes must not be read after this call.
    return convert_pdf_to_pdfa(runtime->soffice_path, runtime->java_path, runtime->jar_path, std::move(bytes),
                               registered.value());
  });
  // Reached after a throw as well; an id left in the map would keep component installs busy.
  Status removed = remove_conversion_job(jobs, job_id);
  if (!removed.ok()) return CommandResult::fail(removed.message());
  return answer_bytes(outcome);
}

}  // namespace zarvo
