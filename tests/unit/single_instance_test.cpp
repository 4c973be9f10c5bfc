#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "platform/single_instance.h"

using namespace zarvo::platform;
namespace fs = std::filesystem;

namespace {
struct RuntimeDir {
  fs::path path;
  std::string old;
  RuntimeDir() {
    char tmpl[] = "/tmp/zarvo-rt-XXXXXX";
    path = ::mkdtemp(tmpl);
    if (const char* o = std::getenv("XDG_RUNTIME_DIR")) old = o;
    ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
  }
  ~RuntimeDir() {
    if (old.empty()) ::unsetenv("XDG_RUNTIME_DIR");
    else ::setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
    fs::remove_all(path);
  }
};
}  // namespace

TEST(SingleInstance, FramesKeepEveryArgumentByteForByte) {
  Handover h{{"/usr/bin/zarvo-pdf", "a b.pdf", "caf\xe9.pdf", ""}, "/home/u/w"};
  std::string frame = encode_handover(h);
  Handover back;
  ASSERT_TRUE(decode_handover(frame.substr(4), back));
  EXPECT_EQ(back.args, h.args);
  EXPECT_EQ(back.cwd, h.cwd);
  EXPECT_FALSE(decode_handover("", back));
  EXPECT_FALSE(decode_handover("no terminator", back));
}

TEST(SingleInstance, ALaterStartHandsOverToTheRunningOne) {
  RuntimeDir rt;
  auto first = SingleInstance::claim("test.zarvo.instance", {{"prog"}, "/"});
  ASSERT_TRUE(first);
  struct stat st;
  ASSERT_EQ(::stat(SingleInstance::folder_for("test.zarvo.instance").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::promise<Handover> got;
  first->listen([&](Handover h, std::function<void()> taken) {
    got.set_value(h);
    taken();
  });
  auto second = SingleInstance::claim("test.zarvo.instance", {{"prog", "x.pdf"}, "/work"});
  EXPECT_FALSE(second);  // handed over: the later start ends
  auto h = got.get_future().get();
  EXPECT_EQ(h.args, (std::vector<std::string>{"prog", "x.pdf"}));
  EXPECT_EQ(h.cwd, "/work");
}

TEST(SingleInstance, ALaterStartEndsWhenTheRunningOneDoesNotAnswer) {
  RuntimeDir rt;
  auto first = SingleInstance::claim("test.zarvo.silent", {{"prog"}, "/"});
  ASSERT_TRUE(first);
  // Holding the claim without taking hand-overs: the later start gives up after its timeout.
  auto second = SingleInstance::claim("test.zarvo.silent", {{"prog", "x.pdf"}, "/"}, std::chrono::milliseconds(300));
  EXPECT_FALSE(second);
}

TEST(SingleInstance, AFolderOpenToOthersIsNotUsed) {
  RuntimeDir rt;
  fs::path dir = SingleInstance::folder_for("test.zarvo.open");
  fs::create_directory(dir);
  ::chmod(dir.c_str(), 0777);
  auto a = SingleInstance::claim("test.zarvo.open", {{"prog"}, "/"});
  auto b = SingleInstance::claim("test.zarvo.open", {{"prog"}, "/"});
  // Neither meets the other through an unsafe folder: both run on their own.
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
  EXPECT_FALSE(fs::exists(dir / "instance.sock"));
}
