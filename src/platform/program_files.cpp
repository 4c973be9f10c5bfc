/*
 * Gives the fixed folder as a path without checking that it exists.
 */
#include "platform/program_files.h"

namespace zarvo::platform {

std::filesystem::path program_files_folder() { return kProgramFilesFolder; }

}  // namespace zarvo::platform
