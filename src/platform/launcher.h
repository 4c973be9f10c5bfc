// Starting the maker's update executable with raised rights, in place of an elevated shell start.
//
// The raised side is `zarvo-update-helper`, started by its fixed path beside the program: through
// pkexec, which asks for the administrator's approval, or directly when the program already runs
// as root. The helper is told the size and SHA-256 of the verified file; it copies the file into a
// folder that only root can enter, hashes the copy and starts the copy only when it matches, so a
// file changed after the program's own check is never run. The start answers only once the helper
// has ended: a refused or failed approval, or the helper's refusal, answers false. Arguments go to
// the processes as lists; no shell ever parses them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zarvo::platform {

struct ElevatedStart {
  std::filesystem::path program;  // the verified update executable
  std::string sha256;             // its expected SHA-256, lower-case hexadecimal
  std::uint64_t bytes = 0;        // its expected size
  std::vector<std::string> args;  // the executable's arguments
};

class ElevatedLauncher {
 public:
  virtual ~ElevatedLauncher() = default;
  // True once the verified executable runs with raised rights; false when the raise was refused or
  // failed, the file was not the verified one, or it could not be started.
  virtual bool start(const ElevatedStart& request) = 0;
};

// Runs `elevation_command` (for example {"/usr/bin/pkexec"}; empty to run the helper directly)
// followed by `helper` and the helper's arguments, and waits for it. The process gets standard
// input on the null device, no other inherited descriptor and a session of its own.
std::shared_ptr<ElevatedLauncher> helper_elevated_launcher(std::vector<std::string> elevation_command,
                                                           std::filesystem::path helper);

// The desktop's launcher: the helper beside the running program, through "/usr/bin/pkexec" unless
// the program runs as root.
std::shared_ptr<ElevatedLauncher> system_elevated_launcher();

}  // namespace zarvo::platform
