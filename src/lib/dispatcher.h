// Matches each command call with its entry in the command table and answers it exactly once.
#pragma once

#include <functional>

#include "src/lib/app_handle.h"
#include "src/lib/command.h"
#include "src/lib/command_table.h"
#include "src/lib/managed_states.h"
#include "src/lib/task_pool.h"

namespace zarvo {

using Responder = std::function<void(CommandResult)>;

class Dispatcher {
 public:
  Dispatcher(const CommandTable& table, ManagedStates& states, AppHandle& app, TaskPool& pool)
      : table_(table), states_(states), app_(app), pool_(pool) {}

  // Called on the UI thread for every call. Answers false (and does not respond) when the name is
  // not a command; the caller then answers "Command NAME not found", the name cut as
  // quoted_value.h cuts values. Otherwise `respond` is called exactly once: at once for a quick
  // command, later (from a pool thread) for a task command.
  bool invoke(CommandCall call, Responder respond);

 private:
  const CommandTable& table_;
  ManagedStates& states_;
  AppHandle& app_;
  TaskPool& pool_;
};

// Runs one command body with its argument reading and failure mapping; used by the dispatcher and
// by tests that call a body directly.
CommandResult run_command(const CommandEntry& entry, CommandCall& call, ManagedStates& states, AppHandle& app);

}  // namespace zarvo
