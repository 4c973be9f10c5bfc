#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "src/platform/single_instance.h"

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

namespace {
// Connects to the running instance's socket the way a later start does, without sending.
int connect_raw(const std::string& identifier) {
  fs::path sock = SingleInstance::folder_for(identifier) / "instance.sock";
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// How much of what was sent on a local socket its peer has not read yet.
int unread_by_peer(int fd) {
  int n = -1;
  return ::ioctl(fd, SIOCOUTQ, &n) == 0 ? n : -1;
}

struct Deliveries {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Handover> got;
  SingleInstance::Deliver deliver() {
    return [this](Handover h, std::function<void()> taken) {
      {
        std::lock_guard<std::mutex> lk(mu);
        got.push_back(std::move(h));
      }
      taken();
      cv.notify_all();
    };
  }
  // Waits until `n` hand-overs arrived or the time is up; answers how many there are.
  std::size_t wait_for(std::size_t n, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lk(mu);
    cv.wait_for(lk, limit, [&] { return got.size() >= n; });
    return got.size();
  }
};
}  // namespace

TEST(SingleInstance, AHandOverWhoseSenderGaveUpIsNeverDelivered) {
  RuntimeDir rt;
  auto first = SingleInstance::claim("test.zarvo.late", {{"prog"}, "/"});
  ASSERT_TRUE(first);
  // The running instance is not taking hand-overs (a stopped process): the later start gives up.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(SingleInstance::claim("test.zarvo.late", {{"prog", "stale.pdf"}, "/"}, std::chrono::milliseconds(300)));
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));  // it waited

  // When it wakes, the given-up hand-over waiting in its socket is dropped, and later ones still
  // arrive.
  Deliveries d;
  first->listen(d.deliver());
  EXPECT_FALSE(SingleInstance::claim("test.zarvo.late", {{"prog", "fresh.pdf"}, "/"}, std::chrono::seconds(5)));
  // The waiting connection is taken and read before the fresh one: had the given-up hand-over been
  // delivered, it would stand first.
  ASSERT_EQ(d.wait_for(1, std::chrono::seconds(5)), 1u);
  EXPECT_EQ(d.got[0].args, (std::vector<std::string>{"prog", "fresh.pdf"}));
}

TEST(SingleInstance, AStalledStartDoesNotHoldUpAnother) {
  RuntimeDir rt;
  auto first = SingleInstance::claim("test.zarvo.stall", {{"prog"}, "/"});
  ASSERT_TRUE(first);
  Deliveries d;
  first->listen(d.deliver());
  // One start connected and sent nothing; another sent half a frame and went quiet.
  int silent = connect_raw("test.zarvo.stall");
  ASSERT_GE(silent, 0);
  int partial = connect_raw("test.zarvo.stall");
  ASSERT_GE(partial, 0);
  const std::string frame = encode_handover({{"prog", "half.pdf"}, "/"});
  ASSERT_EQ(::send(partial, frame.data(), 6, MSG_NOSIGNAL), 6);
  // Both are being served once the running instance has read the half frame (it took the silent
  // start first).
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (unread_by_peer(partial) != 0 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(unread_by_peer(partial), 0);

  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(SingleInstance::claim("test.zarvo.stall", {{"prog", "x.pdf"}, "/"}, std::chrono::seconds(2)));
  ASSERT_EQ(d.wait_for(1, std::chrono::seconds(2)), 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(d.got[0].args, (std::vector<std::string>{"prog", "x.pdf"}));
  ::close(silent);
  ::close(partial);
}
