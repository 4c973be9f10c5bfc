// The program's working directory, against which relative paths given at start are read.
#pragma once

#include <string>

namespace zarvo {

// The working directory, or "." when it cannot be read.
std::string working_directory();

}  // namespace zarvo
