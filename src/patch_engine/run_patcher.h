// zarvo-patch: apply one verified patch package to an installation, reporting only by exit code.
#pragma once

#include <string>
#include <vector>

#include "src/patch_engine/patcher_config.h"

namespace zarvo::patch {

struct RunOutcome {
  int exit_code = 0;       // 0 committed, 2 rollback or recovery failed, 1 any other failure
  std::string error_code;  // empty on success
};

// The whole run for the arguments after the program name: installation check, lock, start-up
// recovery, manifest, package, installed version, apply.
RunOutcome patch_main(const std::vector<std::string>& args, const PatcherConfig& config);

// The program's main function: runs patch_main on the process's arguments and ends the process
// with the exit code. Writes nothing to any output stream.
[[noreturn]] void run_patcher(int argc, char** argv, const PatcherConfig& config);

int exit_code_for(const std::string& error_code);

}  // namespace zarvo::patch
