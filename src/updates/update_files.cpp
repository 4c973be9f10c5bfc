/*
 * Checks a stored executable before it is used again: one function ties its path to the updates
 * folder, the other compares its content with the package. The path is resolved first, because
 * verification refuses a link as the last path component.
 */
#include "src/updates/update_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "src/lib/file_io.h"
#include "src/lib/uuid.h"
#include "src/updates/package_check.h"
#include "src/updates/update_codes.h"

namespace zarvo::updates {

namespace fs = std::filesystem;
using update::Error;

update::Result<fs::path> resolve_update_file(const fs::path& updates, const fs::path& file) {
  Canonical folder = canonical_path(updates.string());
  if (folder.error != 0) return Error{codes::kUpdateStorageError};
  Canonical resolved = canonical_path(file.string());
  if (resolved.error != 0) return Error{codes::kCheckRequired};
  // Comparing the direct parent also turns away subfolders: for updates/sub/a.exe the parent is
  // updates/sub.
  if (!resolved.path.has_parent_path() || resolved.path.parent_path() != folder.path) {
    return Error{codes::kCheckRequired};
  }
  return resolved.path;
}

update::Result<update::UniqueFd> verify_downloaded_file(const fs::path& path, const update::Package& package) {
  // O_NONBLOCK keeps the open from waiting when a named pipe lies at this path.
  update::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return Error{codes::kCheckRequired};
  PackageCheck check(package);
  std::vector<std::uint8_t> buffer(65'536);
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{codes::kChecksumFailed};
    if (n == 0) break;
    if (!check.add(buffer.data(), static_cast<std::size_t>(n))) return Error{codes::kChecksumFailed};
  }
  if (!check.matches()) return Error{codes::kChecksumFailed};
  // The read position is now at the end of the file, so a caller that wants the content must seek
  // back.
  return fd;
}

}  // namespace zarvo::updates
