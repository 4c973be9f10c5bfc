// The launcher layer: the private copy an update executable is started from, and the start itself
// with its arguments as a list that no shell parses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "platform/launcher.h"
#include "support/scratch_dir.h"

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

TEST(SystemLauncherTest, StartsTheProgramWithItsArgumentsAsAList) {
  ASSERT_EQ(::geteuid(), 0u) << "the tests run as root, where the program is started directly";
  ScratchDir scratch;
  const std::string out = scratch / "out";
  const std::string script = scratch / "setup";
  write_file(script, "#!/bin/sh\n{ printf '%s\\n' \"$@\"; readlink /proc/self/fd/0; } > '" + out +
                         ".tmp'\nmv '" + out + ".tmp' '" + out + "'\n");
  ::chmod(script.c_str(), 0700);
  const std::vector<std::string> args = {"/P", "/ZARVOFEED=/a b/\"c\";$(touch " + scratch / "hit" + ")", "*"};
  ASSERT_TRUE(platform::system_elevated_launcher()->start(script, args));
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(out));
  EXPECT_EQ(read_file(out), args[0] + "\n" + args[1] + "\n" + args[2] + "\n/dev/null\n");
  EXPECT_FALSE(fs::exists(scratch / "hit")) << "nothing of an argument ran";

  EXPECT_FALSE(platform::system_elevated_launcher()->start(scratch / "missing", {}));
  write_file(scratch / "windows.exe", "MZ not a program of this system");
  ::chmod((scratch / "windows.exe").c_str(), 0700);
  EXPECT_FALSE(platform::system_elevated_launcher()->start(scratch / "windows.exe", {}));
}

}  // namespace
}  // namespace zarvo::testing
