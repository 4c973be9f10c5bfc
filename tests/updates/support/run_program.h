// Runs a program to its end with standard input from the null device, some environment variables
// set over the inherited ones, and its output collected.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zarvo::testing {

struct ProgramRun {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::pair<std::string, std::string>>& env = {});

}  // namespace zarvo::testing
