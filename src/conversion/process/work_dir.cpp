/*
 * Names, creates and removes a conversion's temporary folder. A path from new_work_folder_path
 * goes to create, and the object it returns deletes the folder when destroyed. An empty path_
 * marks an object that owns nothing.
 */
#include "src/conversion/process/work_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>

namespace zarvo {

std::filesystem::path new_work_folder_path(std::string_view prefix) {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  // A clock set before 1970 gives a negative count, which would put a second "-" in the name.
  if (nanos < 0) throw std::system_error(std::make_error_code(std::errc::invalid_argument));
  std::string name(prefix);
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(nanos);
  return std::filesystem::temp_directory_path() / name;
}

ConversionWorkDir ConversionWorkDir::create(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0) throw std::system_error(errno, std::system_category());
  return ConversionWorkDir(path);
}

ConversionWorkDir::ConversionWorkDir(ConversionWorkDir&& other) noexcept : path_(std::move(other.path_)) {
  // Cleared so that the moved-from object's destructor returns early and leaves the folder to its
  // new owner.
  other.path_.clear();
}

ConversionWorkDir::~ConversionWorkDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace zarvo
