// A copy of a file in a new folder that only its owner can enter: the update helper starts the
// update executable from such a copy, so the file that runs is the file that was checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace zarvo::platform {

// A copy of a file in a private folder.
struct PrivateCopy {
  std::filesystem::path folder;  // made new, mode 0700
  std::filesystem::path file;    // folder / name, mode 0700
};

// Copies everything `source_fd` holds from its start into `parent`/`folder_name`/`file_name`. The
// folder must not exist yet. `chunk` sees every piece as it is copied and may stop the copy by
// answering false. The copy is flushed to disk. On any failure the folder is removed again and
// `failure` says which side failed.
struct PrivateCopyResult {
  enum class Failure { None, Source, Stopped, Copy };
  PrivateCopy copy;
  Failure failure = Failure::None;
  int error = 0;  // errno of a Source or Copy failure
};
PrivateCopyResult copy_to_private_folder(int source_fd, const std::filesystem::path& parent,
                                         const std::string& folder_name, const std::string& file_name,
                                         const std::function<bool(const std::uint8_t*, std::size_t)>& chunk);

// Removes the copied file and its folder; what is already gone is no error.
void remove_private_copy(const PrivateCopy& copy);

}  // namespace zarvo::platform
