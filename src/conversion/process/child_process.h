// Child processes of the conversions: started in a session of their own (so each child leads a
// new process group and has no controlling terminal), with standard input on the null device and
// no inherited descriptor beyond the three standard ones.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarvo {

struct ChildCommand {
  std::filesystem::path program;  // absolute path; no search
  std::vector<std::string> args;
  // Set in the child's environment over the inherited one.
  std::vector<std::pair<std::string, std::string>> env;
  // Descriptors for standard output and error; -1 means the null device. The caller keeps them
  // open until start() returns.
  int stdout_fd = -1;
  int stderr_fd = -1;
};

struct ExitStatus {
  std::optional<int> code;  // none when a signal ended the child
  bool success() const { return code && *code == 0; }
};

class ChildProcess {
 public:
  // Starts the command. Throws std::system_error with the start error.
  static ChildProcess start(const ChildCommand& command);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  // A child that was never collected is killed with its process group and collected.
  ~ChildProcess();

  pid_t pid() const { return pid_; }

  // Asks without waiting whether the child has ended. Once it has, every process left in its
  // process group is killed and the child is collected; the status is kept for later calls.
  // Throws std::system_error when the query fails.
  std::optional<ExitStatus> try_wait();

  // Kills the child's whole process group and collects the child. Never fails; does nothing for a
  // child already collected.
  void kill_tree();

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  void collect();

  pid_t pid_ = -1;
  bool collected_ = false;
  ExitStatus status_;
};

// Ends the child with every process of its tree (its process group) and waits for it.
inline void kill_process_tree(ChildProcess& child) { child.kill_tree(); }

}  // namespace zarvo
