#include "src/conversion/process/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

extern char** environ;

namespace zarvo {

namespace {

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

void check(int rc) {
  if (rc != 0) throw std::system_error(rc, std::system_category());
}

void redirect(posix_spawn_file_actions_t* actions, int fd, int target) {
  if (fd >= 0)
    check(posix_spawn_file_actions_adddup2(actions, fd, target));
  else
    check(posix_spawn_file_actions_addopen(actions, target, "/dev/null", O_WRONLY, 0));
}

std::vector<std::string> child_environment(const ChildCommand& command) {
  std::map<std::string, std::string> overrides(command.env.begin(), command.env.end());
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos && overrides.count(entry.substr(0, eq))) continue;
    out.push_back(std::move(entry));
  }
  for (const auto& [name, value] : command.env) out.push_back(name + "=" + value);
  return out;
}

}  // namespace

ChildProcess ChildProcess::start(const ChildCommand& command) {
  SpawnSetup setup;
  // A session of its own: the child leads a new process group (so the group can be killed as a
  // whole) and has no controlling terminal. Signal mask and dispositions start clean, whatever
  // this process blocks or ignores.
  check(posix_spawnattr_setflags(&setup.attr_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  sigset_t none;
  sigemptyset(&none);
  check(posix_spawnattr_setsigmask(&setup.attr_, &none));
  sigset_t all;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  check(posix_spawnattr_setsigdefault(&setup.attr_, &all));

  check(posix_spawn_file_actions_addopen(&setup.actions_, 0, "/dev/null", O_RDONLY, 0));
  redirect(&setup.actions_, command.stdout_fd, 1);
  redirect(&setup.actions_, command.stderr_fd, 2);
  // Only the three standard descriptors reach the child, whatever other threads have open.
  check(posix_spawn_file_actions_addclosefrom_np(&setup.actions_, 3));

  std::string program = command.program.string();
  std::vector<char*> argv;
  argv.push_back(program.data());
  std::vector<std::string> args = command.args;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = child_environment(command);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  check(posix_spawn(&pid, program.c_str(), &setup.actions_, &setup.attr_, argv.data(), envp.data()));
  return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), collected_(other.collected_), status_(other.status_) {
  other.pid_ = -1;
  other.collected_ = true;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !collected_) kill_tree();
}

std::optional<ExitStatus> ChildProcess::try_wait() {
  if (collected_) return status_;
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  // WNOWAIT leaves the ended child uncollected, so its process group id stays reserved while the
  // group's leftovers are killed.
  int rc;
  do {
    rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) throw std::system_error(errno, std::system_category());
  if (info.si_pid == 0) return std::nullopt;
  ::killpg(pid_, SIGKILL);
  collect();
  return status_;
}

void ChildProcess::kill_tree() {
  if (pid_ <= 0 || collected_) return;
  ::killpg(pid_, SIGKILL);
  ::kill(pid_, SIGKILL);  // in case the child has left its group
  collect();
}

void ChildProcess::collect() {
  int status = 0;
  pid_t rc;
  do {
    rc = ::waitpid(pid_, &status, 0);
  } while (rc < 0 && errno == EINTR);
  collected_ = true;
  if (rc == pid_ && WIFEXITED(status))
    status_.code = WEXITSTATUS(status);
  else
    status_.code.reset();
}

}  // namespace zarvo
