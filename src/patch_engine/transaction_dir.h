// The transaction folder ".zarvo-patch-transaction" and the durable file primitives of the patcher.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "src/patch_engine/install_tree.h"
#include "src/patch_engine/io.h"
#include "src/patch_engine/patcher_config.h"

namespace zarvo::patch {

inline constexpr const char* kTransactionDirName = ".zarvo-patch-transaction";
inline constexpr const char* kBackupDirName = "backup";
inline constexpr const char* kStageDirName = "stage";

// Creates the new file `name` in `dir` (it must not exist), writes every byte, gives it `owner`
// when set (else mode 0644 and the process's owner), flushes it and closes it. PATCH_STORAGE_ERROR
// on failure; a partly written file is removed.
Status write_file_synced(const PatcherConfig& config, int dir, const std::string& name,
                         std::span<const std::uint8_t> bytes, const FileOwnership* owner);

// The same without the flush: the open file is returned so that the caller can flush a batch of
// files together before anything depends on them.
Result<UniqueFd> write_new_file(const PatcherConfig& config, int dir, const std::string& name,
                                std::span<const std::uint8_t> bytes, const FileOwnership* owner);
// The same with the content written by `fill` into the open file; its error code is returned
// (PATCH_STORAGE_ERROR for anything else that fails), and the file is removed again.
Result<UniqueFd> write_new_file(const PatcherConfig& config, int dir, const std::string& name,
                                const std::function<Status(int fd)>& fill, const FileOwnership* owner);

// Flushes, in one go, everything written so far on the file system that holds `fd`: the data of
// new files and every folder change. The transaction folder and every target of a patch lie on
// the installation's file system (a mount point inside the installation is refused on every
// path), so one flush of it covers a whole batch of files and moves; a flush per file would wait
// for the disk once per file. PATCH_STORAGE_ERROR on failure.
Status flush_file_system(const PatcherConfig& config, int fd);

// Moves `from` over `to`, replacing a file there, then flushes the folders involved, so that the
// move is on disk before anything that depends on it. PATCH_STORAGE_ERROR on failure.
Status replace_file(const PatcherConfig& config, int from_dir, const std::string& from, int to_dir, const std::string& to);

// Removes the transaction folder after checking its whole tree: succeeds at once when there is
// none; PATCH_PATH_INVALID when a name inside breaks the record path rule or an entry is a link or
// mount point (nothing is deleted then); PATCH_STORAGE_ERROR when it cannot be listed or deleted.
// "journal.json" is deleted (and the deletion flushed) before anything else, so a removal that
// stops half-way leaves a folder without journal, which the next start-up simply removes.
Status remove_transaction_dir(const PatcherConfig& config, const InstallDir& installation);

// Checks every entry below `dir` (whose path relative to the installation is `relative`).
Status check_transaction_tree(const PatcherConfig& config, int dir, const std::string& relative);

// The transaction folder's name joined onto the installation, checked as a record path.
Status check_transaction_path(const InstallDir& installation, const std::string& relative);

}  // namespace zarvo::patch
