// Reading whole files of the per-user data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zarvo::mail {

// The whole file, or nullopt when it does not exist. Any other failure throws MailError with the
// operating system's text.
std::optional<std::string> read_optional_file(const std::filesystem::path& path);

// A data-folder file name as a path; the folder's failure becomes MailError with its text.
std::filesystem::path data_file(const std::string& name);

// The operating system's text for an errno value.
std::string os_error_text(int err);

}  // namespace zarvo::mail
