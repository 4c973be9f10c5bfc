// How the desktop program and `zarvo-update-helper` meet. The program starts the helper by its
// fixed path, through pkexec unless it already runs as root, with the command line
//   zarvo-update-helper <sha256> <bytes> <update executable> [argument...]
// The helper (as root) copies the executable into a new folder that only root can enter, hashes
// the copy, and starts the copy with the arguments only when its size and SHA-256 are the ones
// given. Its exit code tells the program what became of the start.
#pragma once

namespace zarvo::platform::update_helper {

inline constexpr const char* kHelperName = "zarvo-update-helper";

enum ExitCode : int {
  kStarted = 0,        // the verified copy is running
  kBadArguments = 2,   // the command line is not the one above
  kRefused = 3,        // the file is not the verified update executable: nothing ran
  kCopyFailed = 4,     // the private copy could not be made
  kStartFailed = 5,    // the copy could not be started
};

// The folder the private copies are made in: each copy gets a new folder of its own there.
inline constexpr const char* kCopyParent = "/var/tmp";
inline constexpr const char* kCopyFolderPrefix = "zarvo-update-";

}  // namespace zarvo::platform::update_helper
