/*
 * Makes the test certificates, starts a Python process that runs the mail servers, and stops it
 * again when the test run is over. install_mail_peers hands the environment to GoogleTest, which
 * calls SetUp before the first test and TearDown after the last one. SetUp fills g_root, from
 * which pki_dir and smtp_capture_dir build their paths, so both are useful only while tests run.
 * Two pipes steer the child: its output says when it is ready, and the closing of its input tells
 * it to stop.
 */
#include "tests/mail/mail_peers_env.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "mail/tls_context.h"
#include "tests/mail/test_support.h"

extern char** environ;

namespace zarvo::mail::test {

namespace {

std::filesystem::path g_root;

// Used in failure messages, so an unreadable log gives an empty text instead of an exception that
// would hide the real failure.
std::string peers_log() {
  try {
    return "\n" + read_file(g_root / "peers.log");
  } catch (...) {
    return "";
  }
}

class MailPeers : public ::testing::Environment {
 public:
  void SetUp() override {
    g_root = make_temp_dir("zarvo-mail-peers-");
    // dovecot's own users (mail and auth processes) must reach their files below this folder.
    std::filesystem::permissions(g_root, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                             std::filesystem::perms::others_exec);
    const ProcessResult pki = run_process({"/bin/sh", (source_dir() / "make_test_pki.sh").string(), pki_dir().string()});
    ASSERT_EQ(pki.exit_code, 0) << "the test PKI could not be made";
    // The clients trust the test CA through the configuration seam; verification stays on.
    set_tls_trust_file(pki_dir() / "ca.crt");
    std::filesystem::create_directories(g_root / "work");
    start_peers();
  }

  void TearDown() override {
    if (stdin_fd_ >= 0) ::close(stdin_fd_);  // the peers stop when their input ends
    if (pid_ > 0) {
      int status = 0;
      // 150 waits of 100 ms give the peers about 15 seconds to stop by themselves. After that
      // SIGKILL ends them and the blocking waitpid reaps the process.
      for (int i = 0; i < 150; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        usleep(100000);
      }
      if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
    set_tls_trust_file(std::nullopt);
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
  }

 private:
  void start_peers() {
    int in[2];
    int out[2];
    // Without O_CLOEXEC the child would inherit its own copy of in[1], and closing stdin_fd_ would
    // never end its input. The dup2 actions leave the flag off on descriptors 0 and 1.
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string log = (g_root / "peers.log").string();
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string script = (source_dir() / "mail_peers.py").string();
    const std::string work = (g_root / "work").string();
    const std::string pki = pki_dir().string();
    const char* argv[] = {"/usr/bin/python3", script.c_str(), work.c_str(), pki.c_str(), nullptr};
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_fd_ = in[1];
    ASSERT_EQ(rc, 0) << "cannot start the mail peers";

    // Collects the output of all reads, since one read may end in the middle of "READY\n".
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (seen.find("READY\n") == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      ASSERT_GT(left, 0) << "the mail peers did not start: " << seen << peers_log();
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[512];
      // The parent has closed its copy of out[1], so a child that dies makes this return 0 at once
      // instead of running into the deadline.
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      ASSERT_GT(n, 0) << "the mail peers ended: " << seen << peers_log();
      seen.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
  }

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
};

}  // namespace

std::filesystem::path pki_dir() { return g_root / "pki"; }
std::filesystem::path smtp_capture_dir() { return g_root / "work" / "smtp"; }

// GoogleTest takes ownership of the environment, so nothing here deletes it.
bool install_mail_peers() {
  ::testing::AddGlobalTestEnvironment(new MailPeers);
  return true;
}

}  // namespace zarvo::mail::test
