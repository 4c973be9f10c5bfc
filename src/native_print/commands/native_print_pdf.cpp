#include "src/lib/print_callers.h"
#include "src/native_print/commands/native_print_commands.h"
#include "src/native_print/print_job.h"

namespace zarvo {

namespace {

// Clears the printing flag when the call leaves, however it leaves.
struct PrintingFlag {
  std::atomic<bool>& flag;
  ~PrintingFlag() { flag.store(false); }
};

}  // namespace

// Prints the pending print document; one job at a time. Answers the spooler's job identifier.
CommandResult native_print_pdf(CommandContext& ctx) {
  const Settings settings = settings_argument(ctx);
  if (auto refused = refuse_unless(ctx, kPrintWindow, kRefusePrintWindowOnly)) return *refused;
  PrintState& state = *ctx.states.print_state;
  if (state.printing.exchange(true)) return CommandResult::fail("A print job is running.");
  PrintingFlag printing{state.printing};
  state.cancel_requested.store(false);

  std::string name;
  std::optional<std::string> error;
  std::shared_ptr<const std::vector<std::uint8_t>> data;
  bool low_resolution = false;
  {
    auto document = ctx.states.print_job->document.lock();
    if (!*document) return CommandResult::fail("The print document is no longer available.");
    name = (*document)->name;
    error = (*document)->error;
    data = (*document)->data;
    low_resolution = (*document)->low_resolution;
  }
  if (!data || data->empty()) return CommandResult::fail(error ? *error : "Print document is still being prepared");

  return run_print_work([&] {
    const int job_id = print_pdf_document(ctx.app, state, settings, data, name, low_resolution);
    return CommandResult::ok(job_id);
  });
}

}  // namespace zarvo
