// The launcher layer and the update helper: the private copy an update executable is started from,
// the helper's refusal of anything but the verified file, the start with its arguments as a list
// that no shell parses, and approvals that are refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <thread>

#include "src/platform/launcher.h"
#include "src/platform/private_copy.h"
#include "tests/update_protocol/support/scratch_dir.h"
#include "tests/updates/support/orphan_reaper.h"
#include "tests/updates/support/run_program.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;
using platform::PrivateCopyResult;

int open_read(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

TEST(PrivateCopyTest, CopiesEveryByteIntoAFolderOnlyTheUserCanEnter) {
  ScratchDir scratch;
  std::string content(300'000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  write_file(scratch / "source.exe", content);
  const int fd = open_read(scratch / "source.exe");
  std::string seen;
  const mode_t old_mask = ::umask(0077 ^ 0777);  // a umask that would widen everything
  auto result = platform::copy_to_private_folder(fd, scratch.path(), "launch-1", "setup.exe",
                                                 [&](const std::uint8_t* data, std::size_t size) {
                                                   seen.append(reinterpret_cast<const char*>(data), size);
                                                   return true;
                                                 });
  ::umask(old_mask);
  ::close(fd);
  ASSERT_EQ(result.failure, PrivateCopyResult::Failure::None);
  EXPECT_EQ(seen, content);
  EXPECT_EQ(result.copy.file, fs::path(scratch.path()) / "launch-1/setup.exe");
  EXPECT_EQ(read_file(result.copy.file.string()), content);
  struct stat st {};
  ASSERT_EQ(::stat(result.copy.folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat(result.copy.file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(PrivateCopyTest, AStoppedOrImpossibleCopyLeavesNothing) {
  ScratchDir scratch;
  write_file(scratch / "source.exe", std::string(200'000, 'x'));
  const int fd = open_read(scratch / "source.exe");
  std::size_t calls = 0;
  auto stopped = platform::copy_to_private_folder(fd, scratch.path(), "launch-2", "setup.exe",
                                                  [&](const std::uint8_t*, std::size_t) { return ++calls < 2; });
  EXPECT_EQ(stopped.failure, PrivateCopyResult::Failure::Stopped);
  EXPECT_FALSE(fs::exists(fs::path(scratch.path()) / "launch-2"));

  fs::create_directories(fs::path(scratch.path()) / "launch-3");
  auto existing = platform::copy_to_private_folder(fd, scratch.path(), "launch-3", "setup.exe",
                                                   [](const std::uint8_t*, std::size_t) { return true; });
  EXPECT_EQ(existing.failure, PrivateCopyResult::Failure::Copy);
  EXPECT_TRUE(fs::is_empty(fs::path(scratch.path()) / "launch-3")) << "a folder it did not make is left alone";
  ::close(fd);

  const int dir_fd = ::open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  auto unreadable = platform::copy_to_private_folder(dir_fd, scratch.path(), "launch-4", "setup.exe",
                                                     [](const std::uint8_t*, std::size_t) { return true; });
  ::close(dir_fd);
  EXPECT_EQ(unreadable.failure, PrivateCopyResult::Failure::Source);
  EXPECT_FALSE(fs::exists(fs::path(scratch.path()) / "launch-4"));
}

// A script that writes its own path and arguments and where its standard input comes from.
std::string recording_script(const std::string& out) {
  return "#!/bin/sh\n{ printf '%s\\n' \"$0\" \"$@\"; readlink /proc/self/fd/0; } > '" + out + ".tmp'\nmv '" + out +
         ".tmp' '" + out + "'\n";
}

// Writes the recording script as an executable file and answers its text.
std::string write_recording_script(const std::string& script, const std::string& out) {
  const std::string content = recording_script(out);
  write_file(script, content);
  ::chmod(script.c_str(), 0700);
  return content;
}

bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

platform::ElevatedStart start_of(const std::string& file, const std::string& content,
                                 const std::vector<std::string>& args = {}) {
  return platform::ElevatedStart{file, sha256_of(content), content.size(), args};
}

TEST(UpdateHelperTest, StartsItsOwnCopyOfTheVerifiedFileWithTheArgumentsAsAList) {
  ASSERT_EQ(::geteuid(), 0u) << "the tests run as root, where the helper is started directly";
  ScratchDir scratch;
  const std::string out = scratch / "out";
  const std::string script = scratch / "setup";
  const std::string content = write_recording_script(script, out);
  const std::vector<std::string> args = {"/P", "/ZARVOFEED=/a b/\"c\";$(touch " + scratch / "hit" + ")", "*"};
  auto launcher = platform::helper_elevated_launcher({}, ZARVO_UPDATE_HELPER);
  ASSERT_TRUE(launcher->start(start_of(script, content, args)));
  ASSERT_TRUE(wait_for([&] { return fs::exists(out); }));
  // The copy that ran lay in a new folder of its own below /var/tmp, and it was removed after.
  std::istringstream lines(read_file(out));
  std::string ran;
  std::getline(lines, ran);
  const fs::path copy_folder = fs::path(ran).parent_path();
  EXPECT_EQ(copy_folder.parent_path(), "/var/tmp");
  EXPECT_TRUE(copy_folder.filename().string().starts_with("zarvo-update-")) << ran;
  EXPECT_EQ(fs::path(ran).filename(), "setup");
  std::string rest((std::istreambuf_iterator<char>(lines)), std::istreambuf_iterator<char>());
  EXPECT_EQ(rest, args[0] + "\n" + args[1] + "\n" + args[2] + "\n/dev/null\n");
  EXPECT_FALSE(fs::exists(scratch / "hit")) << "nothing of an argument ran";
  EXPECT_TRUE(wait_for([&] { return !fs::exists(copy_folder); })) << "the copy is removed once it has ended";
}

TEST(UpdateHelperTest, RefusesAnythingButTheVerifiedFileAndRunsNothing) {
  OrphanReaper reaper;
  ASSERT_TRUE(reaper.active());
  ScratchDir scratch;
  const std::string out = scratch / "out";
  const std::string script = scratch / "setup";
  const std::string content = write_recording_script(script, out);
  std::string other = content;
  other[other.size() - 2] = ' ';
  const std::string fifo = scratch / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(script, scratch / "link");

  struct Case {
    const char* name;
    std::vector<std::string> helper_args;  // digest, size, file, arguments
    std::vector<std::pair<std::string, std::string>> env;
    int expected;
  };
  const std::string digest = sha256_of(content);
  const std::string size = std::to_string(content.size());
  const std::vector<Case> cases = {
      {"another digest", {sha256_of(other), size, script}, {}, 3},
      {"another size", {digest, std::to_string(content.size() + 1), script}, {}, 3},
      {"a link to the file", {digest, size, scratch / "link"}, {}, 3},
      {"a pipe in its place", {digest, size, fifo}, {}, 3},
      {"a file of another user than the one who asked", {digest, size, script}, {{"PKEXEC_UID", "12345"}}, 3},
      {"a missing file", {digest, size, scratch / "missing"}, {}, 3},
      {"an upper-case digest", {upper(digest), size, script}, {}, 2},
      {"a relative path", {digest, size, "setup"}, {}, 2},
      {"no file", {digest, size}, {}, 2},
      {"a size that is no number", {digest, "12x", script}, {}, 2},
  };
  for (const Case& c : cases) {
    ProgramRun run = run_program(ZARVO_UPDATE_HELPER, c.helper_args, c.env);
    EXPECT_EQ(run.exit_code, c.expected) << c.name;
  }
  // A Windows program where nothing can run one: refused as a start that failed, copy removed.
  const std::string windows = "MZ not a program of this system";
  write_file(scratch / "windows.exe", windows);
  EXPECT_EQ(run_program(ZARVO_UPDATE_HELPER, {sha256_of(windows), std::to_string(windows.size()), scratch / "windows.exe"})
                .exit_code,
            5);
  // Whatever a refused helper might have started has ended by now.
  reaper.await_all();
  EXPECT_FALSE(fs::exists(out)) << "nothing ran";
  for (const auto& entry : fs::directory_iterator("/var/tmp")) {
    if (!entry.path().filename().string().starts_with("zarvo-update-")) continue;
    // Copies of other runs may exist at the same time; none of them holds this test's files.
    std::error_code ignored;
    EXPECT_FALSE(fs::exists(entry.path() / "windows.exe", ignored)) << entry.path();
  }
}

TEST(UpdateHelperTest, ARefusedOrFailedApprovalIsNoStart) {
  OrphanReaper reaper;
  ASSERT_TRUE(reaper.active());
  ScratchDir scratch;
  const std::string out = scratch / "out";
  const std::string content = write_recording_script(scratch / "setup", out);
  for (const char* answer : {"refuse", "fail"}) {
    auto launcher = platform::helper_elevated_launcher({ZARVO_TEST_ELEVATION, answer}, ZARVO_UPDATE_HELPER);
    EXPECT_FALSE(launcher->start(start_of(scratch / "setup", content))) << answer;
  }
  EXPECT_FALSE(platform::helper_elevated_launcher({scratch / "no-pkexec"}, ZARVO_UPDATE_HELPER)
                   ->start(start_of(scratch / "setup", content)));
  EXPECT_FALSE(platform::helper_elevated_launcher({}, scratch / "no-helper")->start(start_of(scratch / "setup", content)));
  // Whatever those starts might have begun has ended by now.
  reaper.await_all();
  EXPECT_FALSE(fs::exists(out)) << "nothing ran";
  // Granted through the same stand-in, it runs.
  auto granted = platform::helper_elevated_launcher({ZARVO_TEST_ELEVATION, "grant"}, ZARVO_UPDATE_HELPER);
  EXPECT_TRUE(granted->start(start_of(scratch / "setup", content)));
  reaper.await_all();
  EXPECT_TRUE(fs::exists(out));
}

}  // namespace
}  // namespace zarvo::testing
