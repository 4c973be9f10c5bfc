#include "src/platform/update_helper/detached_start.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace zarvo::platform::update_helper {

namespace {

void report_and_exit(int fd, int error) {
  while (::write(fd, &error, sizeof error) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

}  // namespace

bool start_detached(const PrivateCopy& copy, const std::vector<std::string>& args) {
  // Everything the exec needs is prepared before forking.
  std::string program = copy.file.string();
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The copy's start is reported through a pipe that its exec closes: an empty read means it runs.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    remove_private_copy(copy);
    return false;
  }
  const pid_t keeper = ::fork();
  if (keeper < 0) {
    ::close(report[0]);
    ::close(report[1]);
    remove_private_copy(copy);
    return false;
  }
  if (keeper == 0) {
    ::close(report[0]);
    ::setsid();
    const pid_t child = ::fork();
    if (child < 0) report_and_exit(report[1], errno);
    if (child == 0) {
      const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (null_fd < 0 || ::dup2(null_fd, 0) < 0) report_and_exit(report[1], errno);
      ::execve(program.c_str(), argv.data(), environ);
      report_and_exit(report[1], errno);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    remove_private_copy(copy);
    ::_exit(0);
  }
  ::close(report[1]);
  int error = 0;
  ssize_t n;
  while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n == 0) return true;
  // The keeper removes the copy once its child has ended; wait for that.
  int status = 0;
  while (::waitpid(keeper, &status, 0) < 0 && errno == EINTR) {
  }
  remove_private_copy(copy);
  return false;
}

}  // namespace zarvo::platform::update_helper
