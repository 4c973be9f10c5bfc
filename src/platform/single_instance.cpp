#include "src/platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "src/platform/known_folders.h"

namespace zarvo::platform {

namespace {

using Clock = std::chrono::steady_clock;

// A private folder: created 0700, and used only when it is a real folder owned by us and closed
// to others.
bool ensure_private_folder(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

bool fill_address(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.native().size());
  return true;
}

bool write_all(int fd, const char* p, std::size_t n) {
  while (n) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Waits for fd to become readable until the deadline.
bool wait_readable(int fd, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

bool read_exact(int fd, char* p, std::size_t n, Clock::time_point deadline) {
  while (n) {
    if (!wait_readable(fd, deadline)) return false;
    ssize_t r = ::recv(fd, p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

}  // namespace

std::string encode_handover(const Handover& h) {
  std::string body = h.cwd;
  body.push_back('\0');
  for (const auto& a : h.args) {
    body += a;
    body.push_back('\0');
  }
  std::uint32_t n = static_cast<std::uint32_t>(body.size());
  std::string frame(4, '\0');
  for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>((n >> (8 * i)) & 0xff);
  return frame + body;
}

bool decode_handover(const std::string& body, Handover& out) {
  if (body.empty() || body.back() != '\0') return false;
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (start < body.size()) {
    auto end = body.find('\0', start);
    fields.emplace_back(body.substr(start, end - start));
    start = end + 1;
  }
  out.cwd = fields.front();
  out.args.assign(fields.begin() + 1, fields.end());
  return true;
}

std::filesystem::path SingleInstance::folder_for(const std::string& identifier) {
  if (auto rt = user_runtime_dir()) return *rt / identifier;
  return std::filesystem::temp_directory_path() / (identifier + "-" + std::to_string(::getuid()));
}

SingleInstance::~SingleInstance() {
  if (wake_fd_[1] >= 0) {
    char c = 'q';
    (void)!::write(wake_fd_[1], &c, 1);
  }
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink(socket_path_.c_str());
  }
  for (int fd : wake_fd_)
    if (fd >= 0) ::close(fd);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::string& identifier, const Handover& mine,
                                                      std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  auto dir = folder_for(identifier);
  std::unique_ptr<SingleInstance> self(new SingleInstance());
  if (!ensure_private_folder(dir)) return self;  // nowhere safe to meet: run on our own
  self->socket_path_ = dir / "instance.sock";

  self->lock_fd_ = ::open((dir / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (self->lock_fd_ < 0) return self;
  if (::flock(self->lock_fd_, LOCK_EX | LOCK_NB) == 0) {
    ::unlink(self->socket_path_.c_str());  // left by an instance that ended abnormally
    sockaddr_un addr;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && fill_address(self->socket_path_, addr) &&
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 16) == 0) {
      ::chmod(self->socket_path_.c_str(), 0600);
      self->listen_fd_ = fd;
    } else if (fd >= 0) {
      ::close(fd);
    }
    return self;
  }

  // Another instance holds the claim: hand over, and end whether or not it answers in time.
  const std::string frame = encode_handover(mine);
  if (frame.size() > kMaxHandoverBytes + 4) return nullptr;
  sockaddr_un addr;
  if (!fill_address(self->socket_path_, addr)) return nullptr;
  while (Clock::now() < deadline) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      // Confirm only while this start still waits: past its time it ends and the hand-over is
      // dropped, also when the running instance reads it later.
      char take = 0, ack = 0;
      if (write_all(fd, frame.data(), frame.size()) && read_exact(fd, &take, 1, deadline) && take == 'T' &&
          Clock::now() < deadline && write_all(fd, "Y", 1)) {
        read_exact(fd, &ack, 1, deadline);
      }
      ::close(fd);
      return nullptr;
    }
    ::close(fd);
    // The running instance may still be starting: its socket comes shortly after its claim.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

void SingleInstance::listen(Deliver deliver) {
  if (listen_fd_ < 0 || thread_.joinable()) return;
  deliver_ = std::move(deliver);
  if (::pipe2(wake_fd_, O_CLOEXEC) != 0) return;
  thread_ = std::thread([this] { serve(); });
}

namespace {

// One later start being served: its frame arrives, then its confirmation.
struct Connection {
  int fd = -1;
  Clock::time_point deadline;
  std::string data;      // header and frame so far
  bool asked = false;    // 'T' sent: waiting for the confirmation
  Handover handover;
};

// The most later starts served at once; further ones wait in the socket's backlog.
constexpr std::size_t kMaxConnections = 32;

enum class Step { Wait, Drop, Deliver };

// Reads what has arrived on a connection and moves it on.
Step advance(Connection& c) {
  char buf[4096];
  for (;;) {
    ssize_t r = ::recv(c.fd, buf, sizeof buf, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Step::Wait;
    if (r <= 0) return Step::Drop;  // the later start gave up or failed
    if (c.asked) return buf[0] == 'Y' ? Step::Deliver : Step::Drop;
    c.data.append(buf, static_cast<std::size_t>(r));
    if (c.data.size() < 4) continue;
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(c.data[i])) << (8 * i);
    if (n == 0 || n > kMaxHandoverBytes || c.data.size() > 4 + static_cast<std::size_t>(n)) return Step::Drop;
    if (c.data.size() < 4 + static_cast<std::size_t>(n)) continue;
    if (!decode_handover(c.data.substr(4), c.handover)) return Step::Drop;
    if (!write_all(c.fd, "T", 1)) return Step::Drop;
    c.asked = true;
  }
}

}  // namespace

void SingleInstance::serve() {
  std::vector<Connection> open;
  auto drop = [&open](std::size_t i) {
    ::close(open[i].fd);
    open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
  };
  for (;;) {
    const auto now = Clock::now();
    for (std::size_t i = open.size(); i-- > 0;)
      if (now >= open[i].deadline) drop(i);
    int timeout = -1;
    for (const Connection& c : open) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now).count() + 1;
      if (timeout < 0 || left < timeout) timeout = static_cast<int>(left);
    }
    std::vector<pollfd> fds;
    fds.push_back({wake_fd_[0], POLLIN, 0});
    fds.push_back({listen_fd_, static_cast<short>(open.size() < kMaxConnections ? POLLIN : 0), 0});
    for (const Connection& c : open) fds.push_back({c.fd, POLLIN, 0});
    int r = ::poll(fds.data(), fds.size(), timeout);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || (fds[0].revents & POLLIN)) break;

    // Connections first (in reverse, as a finished one leaves the list).
    for (std::size_t i = open.size(); i-- > 0;) {
      if (!fds[2 + i].revents) continue;
      Step step = advance(open[i]);
      if (step == Step::Wait) continue;
      if (step == Step::Drop) {
        drop(i);
        continue;
      }
      const int fd = open[i].fd;
      Handover h = std::move(open[i].handover);
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
      deliver_(std::move(h), [fd] {
        write_all(fd, "K", 1);
        ::close(fd);
      });
    }
    if (fds[1].revents & POLLIN) {
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) continue;
      // Only starts of the same user are taken.
      ucred cred{};
      socklen_t len = sizeof cred;
      if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
        ::close(fd);
        continue;
      }
      Connection c;
      c.fd = fd;
      c.deadline = Clock::now() + kHandoverTimeout;
      open.push_back(std::move(c));
    }
  }
  for (Connection& c : open) ::close(c.fd);
}

}  // namespace zarvo::platform
