// Handlers of the conversion commands; register_conversion_commands installs them in the table.
#pragma once

#include <exception>
#include <string>

#include "src/conversion/outcome.h"
#include "src/lib/command.h"

namespace zarvo {

CommandResult cancel_office_conversion(CommandContext& ctx);
CommandResult cancel_html_conversion(CommandContext& ctx);
CommandResult office_available_command(CommandContext& ctx);
CommandResult pdfa_available_command(CommandContext& ctx);
CommandResult convert_office_pdf(CommandContext& ctx);
CommandResult convert_pdfa(CommandContext& ctx);
CommandResult convert_html_pdf(CommandContext& ctx);
CommandResult pick_office_paths(CommandContext& ctx);
CommandResult pick_html_paths(CommandContext& ctx);
CommandResult read_office_path(CommandContext& ctx);
CommandResult read_html_path(CommandContext& ctx);

// Runs a command's blocking work; work that ends by an exception answers a description of it.
template <typename F>
auto run_blocking(F&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const std::exception& e) {
    return Message{std::string("blocking task failed: ") + e.what()};
  } catch (...) {
    return Message{"blocking task failed"};
  }
}

// A byte answer as the page's JSON array of byte values, or the message.
inline CommandResult answer_bytes(Outcome<Bytes>& outcome) {
  if (!outcome.ok()) return CommandResult::fail(outcome.message());
  return CommandResult::json_bytes(std::move(outcome.value()));
}

}  // namespace zarvo
