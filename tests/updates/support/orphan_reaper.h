// While it lives, the test process takes in the processes its children leave behind (as the
// update helper leaves the keeper of a started copy), so that a test can wait until everything a
// start began has ended before it looks at what ran.
#pragma once

#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>

namespace zarvo::testing {

class OrphanReaper {
 public:
  OrphanReaper() : active_(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0) {}
  ~OrphanReaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  OrphanReaper(const OrphanReaper&) = delete;
  OrphanReaper& operator=(const OrphanReaper&) = delete;

  // Whether the process takes in what its children leave behind.
  bool active() const { return active_; }

  // Waits until no child of the test process is left: its own and those handed to it.
  void await_all() const {
    while (::waitpid(-1, nullptr, 0) >= 0 || errno == EINTR) {
    }
  }

 private:
  bool active_;
};

}  // namespace zarvo::testing
