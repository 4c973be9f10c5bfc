// Temporary files that saves write beside their target (named as temp_names.h says), and the
// removal of those that dead saves left behind.
//
// A save holds an exclusive lock (flock) on its temporary file from its creation until the file
// has its final name or is deleted, so a temporary file whose lock can be taken belongs to no
// running save: its process died. Before it creates its own, every save removes such files from
// its folder, and the start of the program removes them from the per-user data folder, so a killed
// save leaves nothing that lasts.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "src/lib/file_slice.h"

namespace zarvo {

// A created temporary file, open for writing, owner-only (0600) and locked. Closing `fd` releases
// the lock: keep it open until the rename or the deletion.
struct LockedTemp {
  std::filesystem::path path;
  OwnedFd fd;
};

// Removes the abandoned temporary files from `folder`, then creates a new one there under the name
// `next_name` gives, and locks it. A name that is taken (a file of a live save, or one that cannot
// be removed) is passed over for the next name `next_name` gives. Answers the file, or nullopt with
// `error` set to the errno of the creation.
std::optional<LockedTemp> create_locked_temp(const std::filesystem::path& folder,
                                             const std::function<std::string()>& next_name, int& error);

// Deletes every regular file in `folder` whose name is one of the program's temporary file forms
// and whose lock nobody holds. Files of saves still running, in this process or another, are never
// touched; nor are files that cannot be opened or locked at all (another user's, or a file system
// without locks). The lock is asked through a descriptor open for writing where the file allows it,
// as network file systems grant an exclusive lock only there.
void remove_abandoned_temps(const std::filesystem::path& folder);

}  // namespace zarvo
