#include "src/lib/dispatcher.h"

#include <memory>

#include "src/lib/quoted_value.h"

namespace zarvo {

namespace {
// The key may be a member name the page sent: only its start is shown.
CommandResult argument_failure(const CommandCall& call, const RefusedArgument& r) {
  return CommandResult::fail("invalid args " + quoted_name(r.key) + " for command `" + call.name + "`: " + r.message);
}
}  // namespace

CommandResult run_command(const CommandEntry& entry, CommandCall& call, ManagedStates& states, AppHandle& app) {
  // Refusals found while the call was read, and a binary part referred to twice, fail the call as
  // an argument failure before the body runs.
  if (call.refused) return argument_failure(call, *call.refused);
  if (call.args) {
    if (auto repeated = find_repeated_part(*call.args)) return argument_failure(call, *repeated);
  }
  Args args(call);
  CommandContext ctx{call, args, app, states};
  try {
    return entry.handler(ctx);
  } catch (const ArgError& e) {
    return argument_failure(call, {e.key, e.what()});
  } catch (const PoisonedLock& e) {
    return CommandResult::fail(e.what());
  } catch (const std::exception& e) {
    // The body ended abnormally: the owner's code when it has one, else the failure's text.
    if (!entry.task_failure_code.empty()) return CommandResult::fail(entry.task_failure_code);
    return CommandResult::fail(e.what());
  } catch (...) {
    if (!entry.task_failure_code.empty()) return CommandResult::fail(entry.task_failure_code);
    return CommandResult::fail("The command " + call.name + " failed unexpectedly.");
  }
}

bool Dispatcher::invoke(CommandCall call, Responder respond) {
  const CommandEntry* entry = table_.find(call.name);
  if (!entry) return false;
  if (entry->kind == CommandKind::Quick) {
    respond(run_command(*entry, call, states_, app_));
    return true;
  }
  auto shared_call = std::make_shared<CommandCall>(std::move(call));
  pool_.submit([this, entry, shared_call, respond = std::move(respond)] {
    respond(run_command(*entry, *shared_call, states_, app_));
  });
  return true;
}

}  // namespace zarvo
