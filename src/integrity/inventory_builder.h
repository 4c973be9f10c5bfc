// Making inventory lists from tool folders: the build generates the compiled inventory this way
// from the tool folders it installs.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "src/integrity/tool_inventory.h"

namespace zarvo::integrity {

// Every regular file below `folder`, as '/'-separated paths sorted bytewise, with size and SHA-256.
// Throws std::runtime_error naming the entry when the folder holds a link or a special file (an
// installed link would be reported as damaged), or when a file cannot be read.
std::vector<Entry> list_tool_folder(const std::filesystem::path& folder);

}  // namespace zarvo::integrity
