// Record paths on disk, the installation check and file digests: turning a record path into a
// real path without passing through a link or mount point, testing installed files against their
// FileHash, and deciding whether a folder is a per-machine installation that an update may touch.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "src/update_protocol/protocol_config.h"
#include "src/update_protocol/records.h"
#include "src/update_protocol/result.h"

namespace zarvo::update {

// The uninstall keys under HKEY_LOCAL_MACHINE, tried in this order.
inline constexpr const char* kUninstallKeys[] = {
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zarvo PDF Upgrade Preview",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zarvo PDF",
};
inline constexpr const char* kInstallLocationValue = "InstallLocation";
inline constexpr const char* kProgramExecutable = "zarvo-pdf.exe";

struct Installation {
  std::string directory;      // canonical installation folder
  std::string uninstall_key;  // the key whose InstallLocation named it
};

// Base joined with the record path. PATCH_PATH_INVALID when the record path breaks the record path
// rule (checked before the disk is touched), when the base or one of its ancestors is a symbolic
// link, or when a joined prefix is a reparse point (a symbolic link or a mount point);
// PATCH_STORAGE_ERROR when an entry cannot be examined. A mount point at the base or above it is an
// ordinary set-up (a separate /opt, a bind or overlay mount) and is passed through; only inside the
// base could one take a move to another file system. Entries that do not exist are fine. The base
// is used as given: callers pass a canonical folder.
Result<std::string> join_record_path(std::string_view base, std::string_view record_path);

// Whether the entry itself (never following a link) is a symbolic link or a mount point; false
// when it does not exist; PATCH_STORAGE_ERROR when it cannot be examined.
Result<bool> is_reparse_point(const std::string& path);

// The installation check: the folder exists and is a folder strictly below the program-files
// folder, an uninstall key's InstallLocation names it, and "zarvo-pdf.exe" joins onto it.
// PATCH_INSTALLATION_UNSUPPORTED, or the join's error.
Result<Installation> validate_installation(std::string_view directory, const ProtocolConfig& config);

// True when the record path names, below base and without any link on the way, a regular file of
// exactly entry.bytes bytes whose SHA-256 equals entry.sha256 ignoring case. Never an error.
bool file_matches(std::string_view base, const FileHash& entry);

// file_matches for each entry in order, stopping at the first mismatch; true for an empty list.
bool base_files_match(std::string_view base, const std::vector<FileHash>& entries);

}  // namespace zarvo::update
