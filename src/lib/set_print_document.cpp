#include "src/lib/managed_states.h"
#include "src/lib/print_callers.h"
#include "src/lib/print_window_commands.h"

namespace zarvo {

namespace {

// Visible ASCII and tabs only.
bool is_header_text(const std::string& value) {
  for (unsigned char c : value)
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return false;
  return true;
}

}  // namespace

// The document window's upload of the PDF to print, for the job id in "x-zarvo-print-job".
// Answers true when the bytes were stored, false when no pending document has that id.
CommandResult set_print_document(CommandContext& ctx) {
  if (auto refused = refuse_unless(ctx, kDocumentWindow, kRefusePrepareData)) return *refused;
  const auto& headers = ctx.call.headers;
  auto job = headers.find("x-zarvo-print-job");
  if (job == headers.end() || !is_header_text(job->second)) return CommandResult::fail("Missing print job id");
  bool low_resolution = false;
  if (auto dpi = headers.find("x-zarvo-print-max-dpi"); dpi != headers.end()) {
    if (dpi->second != "150") return CommandResult::fail("Invalid print resolution limit");
    low_resolution = true;
  }
  if (!ctx.call.raw_body) return CommandResult::fail("Expected binary PDF print data");
  Bytes& body = *ctx.call.raw_body;
  if (body.size() < 5 || std::string(body.begin(), body.begin() + 5) != "%PDF-")
    return CommandResult::fail("Invalid PDF print data");

  auto document = ctx.states.print_job->document.lock();
  if (!*document || (*document)->id != job->second) return CommandResult::ok(false);
  // The call's own body becomes the new buffer; a reader of the old one keeps it.
  (*document)->data = std::make_shared<const Bytes>(std::move(body));
  (*document)->low_resolution = low_resolution;
  (*document)->error.reset();
  return CommandResult::ok(true);
}

}  // namespace zarvo
