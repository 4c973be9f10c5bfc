/*
 * Reports the pending print document as ordered JSON, after checking the calling window and then
 * that a document is set.
 */
#include "src/lib/managed_states.h"
#include "src/lib/print_callers.h"
#include "src/lib/print_window_commands.h"

namespace zarvo {

// The pending document's state for the print window:
// {"name", "currentPage", "ready", "error", "lowResolution"}.
CommandResult print_document_info(CommandContext& ctx) {
  if (auto refused = refuse_unless(ctx, kPrintWindow, kRefuseDocumentInfo)) return *refused;
  // Held until the return, because d refers into the guarded document.
  auto document = ctx.states.print_job->document.lock();
  if (!*document) return CommandResult::fail("No print document");
  const PrintDocument& d = **document;
  OrderedJson info;
  info["name"] = d.name;
  info["currentPage"] = d.current_page;
  // Empty data means not ready; the error is reported separately.
  info["ready"] = !d.data->empty();
  info["error"] = d.error ? OrderedJson(*d.error) : OrderedJson(nullptr);
  info["lowResolution"] = d.low_resolution;
  return CommandResult::ok_ordered(info);
}

}  // namespace zarvo
