// The work folder of one conversion in the temporary folder.
#pragma once

#include <filesystem>
#include <string_view>

namespace zarvo {

// The temporary folder joined with prefix + process id + "-" + nanoseconds since 1970.
// Throws std::system_error when the temporary folder or the clock cannot give it.
std::filesystem::path new_work_folder_path(std::string_view prefix);

// Owns a work folder it created itself and removes it, with everything inside, when destroyed:
// after success, failure, cancel or time-out alike. A failed removal is ignored.
class ConversionWorkDir {
 public:
  // Creates the folder with one mkdir (mode 0700), which fails when anything already exists at the
  // path (a symbolic link is never followed). Throws std::system_error; nothing is then owned.
  static ConversionWorkDir create(const std::filesystem::path& path);

  ConversionWorkDir(ConversionWorkDir&& other) noexcept;
  ConversionWorkDir& operator=(ConversionWorkDir&&) = delete;
  ConversionWorkDir(const ConversionWorkDir&) = delete;
  ~ConversionWorkDir();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit ConversionWorkDir(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace zarvo
