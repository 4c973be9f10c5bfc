// Child processes, the deadline runner, process-tree kill, work folders, file URLs, error texts.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "src/conversion/process/child_process.h"
#include "src/conversion/process/file_url.h"
#include "src/conversion/process/io_error.h"
#include "src/conversion/process/run_tool.h"
#include "src/conversion/process/work_dir.h"
#include "tests/conversion/support.h"

namespace zarvo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::new_flag;


// The text runs through sh -c, so a case can use $$, exit codes, redirections and background jobs
// without a script file on disk.
ChildCommand shell(const std::string& script) {
  ChildCommand c;
  c.program = "/bin/sh";
  c.args = {"-c", script};
  return c;
}

// Escaping works on bytes, not characters: the accented letter in the fourth case is the two bytes
// C3 A9 and gives %C3%A9. The slash and the colon stay as they are, while the percent sign itself
// becomes %25.
TEST(PathToFileUrl, EncodesEveryByteOutsideTheKeptSet) {
  struct Case {
    std::string path, url;
  } cases[] = {
      {"/tmp/x/profile", "file:///tmp/x/profile"},
      {"/tmp/A B/Temp/x", "file:///tmp/A%20B/Temp/x"},
      {"/tmp/a#b%c", "file:///tmp/a%23b%25c"},
      {"/tmp/caf\xC3\xA9", "file:///tmp/caf%C3%A9"},
      {"/tmp/C:/keep-_~.", "file:///tmp/C:/keep-_~."},
      {"/tmp/q?&=+'", "file:///tmp/q%3F%26%3D%2B%27"},
  };
  for (const Case& c : cases) EXPECT_EQ(path_to_file_url(c.path), c.url) << c.path;
  // A relative path is made absolute first.
  EXPECT_EQ(path_to_file_url("rel"), path_to_file_url(fs::current_path() / "rel"));
}

// An error that carries a system code is rendered as its message plus the number, whether it
// arrives as an error_code, a system_error or a filesystem_error. An exception without a code
// keeps its own text.
TEST(IoErrorText, SystemErrorsCarryTheirCode) {
  EXPECT_EQ(io_error_text(std::error_code(ENOENT, std::system_category())), "No such file or directory (os error 2)");
  EXPECT_EQ(io_error_text(std::system_error(EACCES, std::generic_category())), "Permission denied (os error 13)");
  try {
    fs::create_directory("/nonexistent-zarvo-parent/child");
    FAIL() << "create_directory should fail";
  } catch (const fs::filesystem_error& e) {
    // The what() text of a filesystem_error usually names the operation and the paths as well; the
    // expected text holds only the message of the code.
    EXPECT_EQ(io_error_text(e), "No such file or directory (os error 2)");
  }
  EXPECT_EQ(io_error_text(std::runtime_error("plain message")), "plain message");
}

TEST(ConversionWorkDir, CreatesPrivateFolderAndRemovesItWithItsContent) {
  fs::path path = new_work_folder_path("zarvo-office-");
  // The name is the prefix, this process's id and a number without a leading zero, for example
  // zarvo-office-1234-7 for process 1234. work_folders_left() relies on the same form.
  std::regex shape(".*/zarvo-office-" + std::to_string(::getpid()) + "-[1-9][0-9]*");
  EXPECT_TRUE(std::regex_match(path.string(), shape)) << path;
  EXPECT_EQ(path.parent_path(), fs::temp_directory_path());
  {
    ConversionWorkDir dir = ConversionWorkDir::create(path);
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits. The match is exact, so a folder made with the common 0755
    // would fail here.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Nested content makes the removal prove itself recursive, since a plain rmdir fails on a
    // folder that is not empty.
    fs::create_directories(path / "profile/user");
    test::write_text(path / "profile/user/file", "x");
    ConversionWorkDir moved = std::move(dir);  // ownership moves; removal happens once
  }
  // Locals are destroyed in reverse order: moved goes first, then the emptied dir, whose
  // destructor has to cope with owning nothing.
  EXPECT_FALSE(fs::exists(path));
}

// Since the destructor deletes the whole folder, taking over a path that already exists would
// later delete someone else's data. Each case therefore checks both the refusal and the content
// left behind.
TEST(ConversionWorkDir, NeverTakesOverAnExistingPath) {
  test::TempDir tmp;
  // An existing folder: refused, left in place with its content.
  fs::path existing = tmp / "existing";
  fs::create_directory(existing);
  test::write_text(existing / "keep", "kept");
  EXPECT_THROW(ConversionWorkDir::create(existing), std::system_error);
  EXPECT_EQ(test::read_text(existing / "keep"), "kept");
  // A symbolic link to a folder: refused, not followed.
  fs::path target = tmp / "target";
  fs::create_directory(target);
  test::write_text(target / "keep", "kept");
  fs::create_directory_symlink(target, tmp / "link");
  try {
    ConversionWorkDir::create(tmp / "link");
    FAIL() << "a link must be refused";
  } catch (const std::system_error& e) {
    EXPECT_EQ(io_error_text(e), "File exists (os error 17)");
  }
  // is_symlink() looks at the link itself, so this shows that the link was not replaced, and the
  // next line shows that its target was not emptied.
  EXPECT_TRUE(fs::is_symlink(tmp / "link"));
  EXPECT_EQ(test::read_text(target / "keep"), "kept");
}

// The child writes what it inherited into a report, and the parent reads the rest from /proc while
// the child is still running. SIGTERM is ignored here only around start(), because an ignored
// signal stays ignored across exec unless it is reset.
TEST(ChildProcess, StartsInOwnSessionWithNullInputCleanSignalsAndNoExtraDescriptors) {
  test::TempDir tmp;
  // A descriptor of this process without close-on-exec must not reach the child.
  int leaked = ::open("/dev/zero", O_RDONLY);
  // Descriptors 0 to 2 exist in the child anyway, so a lower number would say nothing about a
  // leak.
  ASSERT_GE(leaked, 3);
  struct sigaction ignore{}, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGTERM, &ignore, &previous);

  fs::path report = tmp / "report";
  // The probe value is written last, so once it can be read the report is complete. The final exec
  // replaces the shell with sleep under the same process id, which leaves a single steady process
  // to inspect.
  ChildCommand c = shell("readlink /proc/self/fd/0 > '" + report.string() + "'; " +
                         "if [ -e /proc/$$/fd/" + std::to_string(leaked) + " ]; then echo leaked; else echo closed; fi >> '" +
                         report.string() + "'; echo \"$ZARVO_PROBE\" >> '" + report.string() + "'; exec sleep 30");
  c.env = {{"ZARVO_PROBE", "probe-value"}};
  ChildProcess child = ChildProcess::start(c);
  ::sigaction(SIGTERM, &previous, nullptr);
  ::close(leaked);

  // Both conditions are needed: the report may be complete a moment before exec has turned the
  // shell into sleep.
  ASSERT_TRUE(test::eventually([&] {
    auto args = test::process_args(child.pid());
    return test::read_text(report).find("probe-value") != std::string::npos && !args.empty() && args[0] == "sleep";
  }));
  EXPECT_EQ(test::read_text(report), "/dev/null\nclosed\nprobe-value\n");
  // A session leader also leads its own process group, so both ids equal its pid. That lets a
  // signal to the group reach descendants that stayed in it.
  EXPECT_EQ(test::process_group_of(child.pid()), child.pid());
  EXPECT_EQ(::getsid(child.pid()), child.pid());
  // No controlling terminal (field 7 of /proc/PID/stat) and SIGTERM back at its default.
  std::string stat = test::read_text("/proc/" + std::to_string(child.pid()) + "/stat");
  // The command name in field 2 stands in parentheses and may itself contain spaces or
  // parentheses, so parsing starts after the last one. Adding 2 skips the parenthesis and the
  // space and lands on field 3, the state.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string state, ppid, pgrp, session, tty;
  fields >> state >> ppid >> pgrp >> session >> tty;
  EXPECT_EQ(tty, "0");
  std::string status = test::read_text("/proc/" + std::to_string(child.pid()) + "/status");
  auto at = status.find("SigIgn:\t");
  ASSERT_NE(at, std::string::npos);
  // The label with its tab is 8 characters long and is followed by 16 hexadecimal digits.
  unsigned long long ignored_mask = std::stoull(status.substr(at + 8, 16), nullptr, 16);
  // Signal n sits at bit n - 1, so SIGTERM, number 15, is bit 14, or 0x4000.
  EXPECT_EQ(ignored_mask & (1ull << (SIGTERM - 1)), 0u);
  child.kill_tree();
  // There is no polling here: the child must have ended by the time kill_tree() returns.
  EXPECT_FALSE(test::process_alive(child.pid()));
}

TEST(ChildProcess, OutputGoesToTheCallersDescriptors) {
  test::TempDir tmp;
  // The descriptors are close-on-exec, so the output arrives only if start() hands them over as
  // the child's streams. The test closes its own copies right after the start, and the child must
  // still be able to write.
  int out = ::open((tmp / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  int err = ::open((tmp / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ChildCommand c = shell("echo to-out; echo to-err >&2; exit 4");
  c.stdout_fd = out;
  c.stderr_fd = err;
  ChildProcess child = ChildProcess::start(c);
  ::close(out);
  ::close(err);
  std::optional<ExitStatus> status;
  // try_wait() gives no value while the child runs. The assignment inside the lambda keeps the
  // first value it delivers for the checks below.
  ASSERT_TRUE(test::eventually([&] { return (status = child.try_wait()).has_value(); }));
  EXPECT_EQ(status->code, 4);
  EXPECT_EQ(test::read_text(tmp / "out"), "to-out\n");
  EXPECT_EQ(test::read_text(tmp / "err"), "to-err\n");
  EXPECT_EQ(child.try_wait()->code, 4);  // the status is kept
}

TEST(ChildProcess, DestroyingARunningChildKillsItsTree) {
  test::TempDir tmp;
  pid_t pid = 0;
  {
    // The closing wait keeps the shell alive, so the child is still running when the scope ends
    // and its destructor has a real tree to kill.
    ChildProcess child = ChildProcess::start(shell("sleep 30 & echo $! > '" + (tmp / "grandchild").string() + "'; wait"));
    pid = child.pid();
    ASSERT_TRUE(test::eventually([&] { return !test::read_text(tmp / "grandchild").empty(); }));
  }
  pid_t grandchild = std::stoi(test::read_text(tmp / "grandchild"));
  EXPECT_FALSE(test::process_alive(pid));
  // The child itself is checked at once, but the grandchild gets some time to disappear.
  EXPECT_TRUE(test::eventually([&] { return !test::process_alive(grandchild); }));
}

// A program that cannot be executed is reported by start() in the calling process, not as an exit
// code of the child. run_tool_with_deadline() turns the same error into a failed status with the
// same text.
TEST(ChildProcess, MissingProgramFailsToStartWithItsErrorText) {
  ChildCommand c;
  c.program = "/nonexistent/zarvo-tool";
  try {
    ChildProcess::start(c);
    FAIL() << "start should fail";
  } catch (const std::system_error& e) {
    EXPECT_EQ(io_error_text(e), "No such file or directory (os error 2)");
  }
  auto flag = new_flag();
  Status status = run_tool_with_deadline(c, flag, 5s);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "No such file or directory (os error 2)");
}

TEST(RunToolWithDeadline, AnswersByExitCodeCancelAndLimit) {
  // The long limits keep a slow machine from turning an exit case into a timeout. A child ended by
  // a signal gets the same answer as one with a nonzero exit code.
  struct Case {
    const char* script;
    bool cancelled;
    std::chrono::milliseconds limit;
    std::optional<std::string> message;  // none: success
  } cases[] = {
      {"exit 0", false, 10s, std::nullopt},
      {"exit 3", false, 10s, std::string("PDF/A conversion or validation failed.")},
      {"kill -9 $$", false, 10s, std::string("PDF/A conversion or validation failed.")},
      // The cancel check comes first: a child that has already ended still counts as cancelled.
      {"exit 0", true, 10s, std::string("Conversion cancelled")},
      {"sleep 30", false, 300ms, std::string("PDF/A conversion or validation timed out.")},
  };
  for (const Case& c : cases) {
    Status status = run_tool_with_deadline(shell(c.script), new_flag(c.cancelled), c.limit);
    if (c.message) {
      ASSERT_FALSE(status.ok()) << c.script;
      EXPECT_EQ(status.message(), *c.message) << c.script;
    } else {
      EXPECT_TRUE(status.ok()) << c.script;
    }
  }
}

TEST(RunToolWithDeadline, TimeOutAndCancelKillTheWholeTree) {
  for (bool by_cancel : {false, true}) {
    test::TempDir tmp;
    fs::path pid_file = tmp / "grandchild";
    // A launcher that starts a grandchild and sleeps, like the office suite's launcher chain.
    fs::path launcher = tmp / "launcher";
    // The launcher's second sleep runs in the foreground, so launcher, grandchild and that sleep
    // are all alive when the kill comes.
    test::write_script(launcher, "sleep 600 &\necho $! > '" + pid_file.string() + "'\nsleep 600\n");
    ChildCommand c;
    c.program = launcher;
    auto flag = new_flag();
    std::thread canceller;
    if (by_cancel) {
      canceller = std::thread([&] {
        // The flag is raised only once the grandchild has been recorded, otherwise the cancel
        // could arrive before there is a tree to kill.
        test::eventually([&] { return !test::read_text(pid_file).empty(); });
        flag->store(true);
      });
    }
    Status status = run_tool_with_deadline(c, flag, by_cancel ? 60s : 1s);
    // The join comes before the assertions because a failing ASSERT returns at once, and
    // destroying a thread that is still joinable ends the whole test program.
    if (canceller.joinable()) canceller.join();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(), by_cancel ? "Conversion cancelled" : "PDF/A conversion or validation timed out.");
    pid_t grandchild = std::stoi(test::read_text(pid_file));
    EXPECT_TRUE(test::eventually([&] { return !test::process_alive(grandchild); })) << "grandchild " << grandchild;
  }
}

// The shell exits with 0 while its background sleep goes on. The answer is success, yet the rest
// of the tree must still be ended.
TEST(RunToolWithDeadline, LeftoversOfAFinishedChildAreEnded) {
  test::TempDir tmp;
  fs::path pid_file = tmp / "straggler";
  Status status = run_tool_with_deadline(shell("sleep 600 & echo $! > '" + pid_file.string() + "'; exit 0"), new_flag(), 10s);
  EXPECT_TRUE(status.ok());
  // No wait is needed before reading: the shell writes the pid before it exits, and the call
  // returns after that.
  pid_t straggler = std::stoi(test::read_text(pid_file));
  EXPECT_TRUE(test::eventually([&] { return !test::process_alive(straggler); }));
}

}  // namespace
}  // namespace zarvo
