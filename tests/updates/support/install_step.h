// An installation made by the real install step (`cmake --install` of this build) into a
// temporary prefix, removed again afterwards.
#pragma once

#include <filesystem>

#include "tests/update_protocol/support/scratch_dir.h"

namespace zarvo::testing {

struct InstalledPrefix {
  InstalledPrefix();  // throws when the install step fails
  ScratchDir scratch;
  std::filesystem::path prefix;  // <scratch>/opt: the program-files folder of the installation
  std::filesystem::path program_folder() const { return prefix / "zarvo-pdf"; }
};

}  // namespace zarvo::testing
