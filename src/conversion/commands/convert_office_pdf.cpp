/*
 * Converts one document between registering its job id and removing it, so that a cancel can find
 * the job in the shared map for as long as the work runs.
 */
#include "src/conversion/commands/conversion_commands.h"
#include "src/conversion/jobs/conversion_jobs.h"
#include "src/conversion/office/excel_settings.h"
#include "src/conversion/office/office_locator.h"
#include "src/conversion/office/office_to_pdf.h"

namespace zarvo {

// One Office document to PDF as a cancellable job in OfficeJobs.
CommandResult convert_office_pdf(CommandContext& ctx) {
  OfficeJobs& jobs = *ctx.states.office_jobs;
  std::string job_id = ctx.args.text("jobId");
  std::string name = ctx.args.text("name");
  Bytes bytes = ctx.args.bytes("bytes");
  std::optional<ExcelSettings> settings = read_excel_settings(ctx.args, "excelSettings");

  // Looked up before registration, so a missing suite returns with no job to remove.
  std::optional<std::filesystem::path> launcher = locate_libreoffice();
  if (!launcher) return CommandResult::fail("LibreOffice conversion component is unavailable.");
  Outcome<CancelFlag> registered = register_conversion_job(jobs, job_id);
  if (!registered.ok()) return CommandResult::fail(registered.message());

  // An exception from the conversion comes back as a message, so the removal below still runs.
  Outcome<Bytes> outcome = run_blocking(
      [&] { return convert_office_to_pdf(*launcher, name, bytes, registered.value(), settings); });
  Status removed = remove_conversion_job(jobs, job_id);
  if (!removed.ok()) return CommandResult::fail(removed.message());
  return answer_bytes(outcome);
}

}  // namespace zarvo
