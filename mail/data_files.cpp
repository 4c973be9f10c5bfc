/*
 * Resolves names in the data folder and reads whole files, turning system and storage failures
 * into MailError so that callers handle one exception type.
 */
#include "mail/data_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mail/mail_error.h"
#include "src/lib/storage.h"

namespace zarvo::mail {

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

std::optional<std::string> read_optional_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing file gives an empty answer; a permission failure throws, so it cannot pass
    // for a file not yet written.
    if (errno == ENOENT) return std::nullopt;
    throw MailError(os_error_text(errno));
  }
  std::string data;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may change errno, so the error of the read is kept first.
      const int err = errno;
      ::close(fd);
      throw MailError(os_error_text(err));
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

std::filesystem::path data_file(const std::string& name) {
  try {
    return app_data_file(name);
  } catch (const StorageError& e) {
    throw MailError(e.what());
  }
}

}  // namespace zarvo::mail
