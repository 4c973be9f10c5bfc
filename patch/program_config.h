// The configuration the program runs with: the compiled production values in the shipped
// zarvo-patch; in the test build, the values and fault plan named by the test.
#pragma once

#include "src/patch_engine/patcher_config.h"

namespace zarvo::patch {

PatcherConfig program_config();

}  // namespace zarvo::patch
