// Starting the maker's update executable with raised rights, in place of an elevated shell start.
//
// The executable is started from a private copy: the verified bytes are copied into a new folder
// that only the current user can enter, and that copy is started, so the file that runs is the
// file that was checked even if the download folder changes in between. Arguments go to the new
// process as a list; no shell ever parses them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zarvo::platform {

class ElevatedLauncher {
 public:
  virtual ~ElevatedLauncher() = default;
  // Starts `program` with raised rights and `args` as its argument list. True once the process is
  // running; false when it could not be started or the raise was refused at once.
  virtual bool start(const std::filesystem::path& program, const std::vector<std::string>& args) = 0;
};

// The desktop's launcher: as root the program is started directly; otherwise through pkexec,
// which asks the user for the administrator's approval. The process runs in a session of its own
// with standard input on the null device and no other inherited descriptor, and outlives this one.
std::shared_ptr<ElevatedLauncher> system_elevated_launcher();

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

}  // namespace zarvo::platform
