#include "platform/launcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace zarvo::platform {

namespace {

constexpr const char* kPkexec = "/usr/bin/pkexec";
constexpr std::size_t kCopyChunk = 65'536;

class SystemLauncher : public ElevatedLauncher {
 public:
  bool start(const std::filesystem::path& program, const std::vector<std::string>& args) override {
    std::vector<std::string> argv;
    if (::geteuid() != 0) {
      if (::access(kPkexec, X_OK) != 0) return false;
      argv.push_back(kPkexec);
    }
    argv.push_back(program.string());
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, raw[0], &actions, &attr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return false;
    // Collect the child if it ends while this process still runs, so it leaves no zombie.
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return true;
  }
};

int write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

std::shared_ptr<ElevatedLauncher> system_elevated_launcher() { return std::make_shared<SystemLauncher>(); }

PrivateCopyResult copy_to_private_folder(int source_fd, const std::filesystem::path& parent,
                                         const std::string& folder_name, const std::string& file_name,
                                         const std::function<bool(const std::uint8_t*, std::size_t)>& chunk) {
  using Failure = PrivateCopyResult::Failure;
  PrivateCopyResult result;
  result.copy.folder = parent / folder_name;
  result.copy.file = result.copy.folder / file_name;
  auto fail = [&](Failure failure, int error, bool made_folder) {
    if (made_folder) {
      ::unlink(result.copy.file.c_str());
      ::rmdir(result.copy.folder.c_str());
    }
    result.failure = failure;
    result.error = error;
    return result;
  };
  if (::mkdir(result.copy.folder.c_str(), 0700) != 0) return fail(Failure::Copy, errno, false);
  // The mode is set explicitly: the umask must not widen or narrow it.
  if (::chmod(result.copy.folder.c_str(), 0700) != 0) return fail(Failure::Copy, errno, true);
  const int out = ::open(result.copy.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (out < 0) return fail(Failure::Copy, errno, true);
  std::vector<std::uint8_t> buffer(kCopyChunk);
  off_t offset = 0;
  Failure failure = Failure::None;
  int error = 0;
  while (failure == Failure::None) {
    const ssize_t n = ::pread(source_fd, buffer.data(), buffer.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = Failure::Source;
      error = errno;
      break;
    }
    if (n == 0) break;
    offset += n;
    if (!chunk(buffer.data(), static_cast<std::size_t>(n))) {
      failure = Failure::Stopped;
      break;
    }
    if ((error = write_all(out, buffer.data(), static_cast<std::size_t>(n))) != 0) failure = Failure::Copy;
  }
  if (failure == Failure::None && ::fchmod(out, 0700) != 0) failure = Failure::Copy, error = errno;
  if (failure == Failure::None && ::fsync(out) != 0) failure = Failure::Copy, error = errno;
  if (::close(out) != 0 && failure == Failure::None) failure = Failure::Copy, error = errno;
  if (failure != Failure::None) return fail(failure, error, true);
  const int dir = ::open(result.copy.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return result;
}

}  // namespace zarvo::platform
