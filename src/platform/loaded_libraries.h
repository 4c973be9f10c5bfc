// The shared libraries loaded into this process, by the start of their file names: which files of
// a system library the program actually runs on.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zarvo::platform {

// The files of the loaded libraries whose file name starts with one of `name_starts`: each as the
// loader names it and, where that differs, its real path with links resolved.
std::vector<std::filesystem::path> loaded_libraries(const std::vector<std::string>& name_starts);

}  // namespace zarvo::platform
