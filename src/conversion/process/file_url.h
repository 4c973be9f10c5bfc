// The file URL of a local folder, as the office suite's -env:UserInstallation option takes it.
#pragma once

#include <filesystem>
#include <string>

namespace zarvo {

// "file://" followed by the absolute path, each byte other than ASCII letters, digits and
// "-_~:./" written as "%" and two upper-case hexadecimal digits.
std::string path_to_file_url(const std::filesystem::path& folder);

}  // namespace zarvo
