// The hidden temporary file a PDF save writes beside its target before it renames it into place:
// ".zarvo-pdf-<pid>-<counter>.tmp". A save holds an exclusive lock (flock) on its temporary file
// from its creation until the rename, so a temporary file whose lock can be taken belongs to no
// live save: its process died mid-save. Each new temporary file first removes those from its
// folder, so a killed save leaves nothing that lasts past the next save into that folder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>

#include "lib/file_slice.h"

namespace zarvo {

// A created temporary file, open for writing and locked. Closing `fd` (after the rename) releases
// the lock.
struct SaveTemp {
  std::filesystem::path path;
  OwnedFd fd;
};

// Removes the abandoned save temporaries from `folder`, then creates a new one there (create-new,
// permission bits `mode`) under the next counter value, and locks it. Answers the file, or nullopt
// with `error` set to the errno of the creation.
std::optional<SaveTemp> create_save_temp(const std::filesystem::path& folder, mode_t mode, int& error);

// Deletes every regular file in `folder` named like a save temporary whose lock nobody holds.
// Files of saves still running, in this process or another, are never touched; so are files that
// cannot be opened or locked at all (another user's, or a file system without locks).
void remove_abandoned_save_temps(const std::filesystem::path& folder);

// The next value the temporary save counter will hand out (it starts at 0 and counts every save
// that reaches the creation of its temporary file).
std::uint64_t peek_pdf_save_counter();

}  // namespace zarvo
