/*
 * Runs a separate helper process for each start request and turns its exit status into a yes or
 * no. The factories fix the elevation command and the helper path; start joins them with the
 * digest, size, program and arguments, spawns the result and blocks until that process ends.
 */
#include "src/platform/launcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "src/platform/default_app.h"
#include "src/platform/update_helper/helper_protocol.h"

extern char** environ;

namespace zarvo::platform {

namespace {

constexpr const char* kPkexec = "/usr/bin/pkexec";

class HelperLauncher : public ElevatedLauncher {
 public:
  HelperLauncher(std::vector<std::string> elevation_command, std::filesystem::path helper)
      : elevation_command_(std::move(elevation_command)), helper_(std::move(helper)) {}

  bool start(const ElevatedStart& request) override {
    // An empty helper path is how system_elevated_launcher passes on that the running program's
    // location is unknown; it ends here as a refusal.
    if (helper_.empty() || request.program.empty()) return false;
    // The order is what the helper receives: elevation command, helper, digest, size in decimal,
    // program, then the program's own arguments. With an empty elevation command the helper itself
    // becomes argv[0].
    std::vector<std::string> argv = elevation_command_;
    argv.push_back(helper_.string());
    argv.push_back(request.sha256);
    argv.push_back(std::to_string(request.bytes));
    argv.push_back(request.program.string());
    argv.insert(argv.end(), request.args.begin(), request.args.end());
    // These pointers refer into the strings of argv, so argv must not change between here and the
    // spawn.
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
    // posix_spawn does not search PATH, so raw[0] has to be a full path. It returns the error
    // number instead of setting errno.
    const int rc = ::posix_spawn(&pid, raw[0], &actions, &attr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return false;
    // pkexec ends with the helper, so its exit status is the helper's answer, or 126 for a
    // dismissed approval and 127 for a failed one.
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR waits again.
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return false;
    }
    // A process ended by a signal has no exit status and counts as a failed start.
    return WIFEXITED(status) && WEXITSTATUS(status) == update_helper::kStarted;
  }

 private:
  std::vector<std::string> elevation_command_;
  std::filesystem::path helper_;
};

}  // namespace

std::shared_ptr<ElevatedLauncher> helper_elevated_launcher(std::vector<std::string> elevation_command,
                                                           std::filesystem::path helper) {
  return std::make_shared<HelperLauncher>(std::move(elevation_command), std::move(helper));
}

std::shared_ptr<ElevatedLauncher> system_elevated_launcher() {
  std::vector<std::string> elevation;
  if (::geteuid() != 0) elevation.push_back(kPkexec);
  const std::filesystem::path program = running_executable();
  const std::filesystem::path helper =
      program.empty() ? std::filesystem::path() : program.parent_path() / update_helper::kHelperName;
  return helper_elevated_launcher(std::move(elevation), helper);
}

}  // namespace zarvo::platform
