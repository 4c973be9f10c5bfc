// The program-files folder on Linux: the fixed root-owned folder that holds per-machine
// installations, in the role of the Program Files known folder.
#pragma once

#include <filesystem>

namespace zarvo::platform {

inline constexpr const char* kProgramFilesFolder = "/opt";

}  // namespace zarvo::platform
