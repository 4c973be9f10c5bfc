#include "src/patch_engine/installation_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include "src/update_protocol/error_codes.h"
#include "src/update_protocol/installation.h"

namespace zarvo::patch {

namespace codes = update::codes;

Result<UniqueFd> lock_installation(const PatcherConfig& config, const InstallDir& installation) {
  (void)config;
  if (auto joined = update::join_record_path(installation.path, kLockFileName); !joined) return joined.take_error();
  // The file is never written, truncated or deleted; only the lock on the open file excludes a
  // second run (every run of the patcher takes it the same way).
  UniqueFd fd(::openat(installation.fd.get(), kLockFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd.valid()) return Error{codes::kBusy};
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return Error{codes::kBusy};
  return fd;
}

}  // namespace zarvo::patch
