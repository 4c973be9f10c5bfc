/*
 * Runs CMake's install step into the opt folder of a scratch directory while the object is built,
 * and throws with the step's output when it fails.
 */
#include "tests/updates/support/install_step.h"

#include <stdexcept>

#include "tests/updates/support/run_program.h"

namespace zarvo::testing {

InstalledPrefix::InstalledPrefix() : prefix(std::filesystem::path(scratch.path()) / "opt") {
  const ProgramRun installed =
      run_program(ZARVO_CMAKE_COMMAND, {"--install", ZARVO_BUILD_DIR, "--prefix", prefix.string()});
  if (installed.exit_code != 0) throw std::runtime_error("install step failed:\n" + installed.out + installed.err);
}

}  // namespace zarvo::testing
