/*
 * Runs at most one child process at a time and talks to it in frames over a socket pair. Opening
 * and rendering first make sure a child is up, which includes an Init exchange, and then send a
 * request and wait for its answer. The process id and the socket are set together after a spawn
 * and cleared together by stop(). A failed write, a failed read or an unexpected answer ends the
 * child, and the next open or render starts a fresh one.
 */
#include "src/native_reader/worker/render_host.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "src/native_reader/helper/render_helper.h"
#include "src/native_reader/reader_codes.h"

extern char** environ;

namespace zarvo::native_reader {

namespace {

// Passed to read_frame as the payload limit: 1 << 30 is 1,073,741,824 bytes. Any status other than
// Ok from that read ends the helper.
constexpr std::size_t kMaxAnswerPayload = std::size_t{1} << 30;

using Clock = std::chrono::steady_clock;

}  // namespace

RenderHost::RenderHost(std::filesystem::path helper_program, helper::Mode mode, std::filesystem::path library,
                       std::chrono::milliseconds call_limit)
    : program_(std::move(helper_program)), mode_(mode), library_(std::move(library)), call_limit_(call_limit) {}

RenderHost::~RenderHost() { stop(); }

void RenderHost::stop() {
  // Both members go back to -1, so a second call, such as the destructor's after a failed
  // exchange, does nothing.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    // Reaps the killed child so that no zombie remains. A signal can interrupt the wait with
    // EINTR, in which case it is repeated.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

RenderHost::Start RenderHost::ensure_started(std::string& library_error) {
  if (running()) return Start::Running;
  int pair[2];
  // Close-on-exec keeps the worker's end out of the helper. A copy held there would stop the
  // helper from seeing end of file when the worker closes its own.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return Start::Unavailable;
  // The helper's end goes to a descriptor above the standard ones and the hand-over slot, so the
  // dup2 below always clears its close-on-exec flag.
  int child_end = ::fcntl(pair[1], F_DUPFD_CLOEXEC, helper::kHelperSocketFd + 1);
  ::close(pair[1]);
  if (child_end < 0) {
    ::close(pair[0]);
    return Start::Unavailable;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // No input, and the library's complaints about damaged files go nowhere.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, child_end, helper::kHelperSocketFd);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Group 0 puts the helper in a new process group of its own, so a signal sent to the worker's
  // group does not reach it.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none;
  sigemptyset(&none);
  // A signal mask survives exec, so without this the helper would start with whatever this thread
  // has blocked.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  std::string program = program_.string();
  std::string parent = std::to_string(::getpid());
  char* argv[] = {program.data(), parent.data(), nullptr};
  pid_t pid = -1;
  // posix_spawn returns the error number itself, so the result is compared with 0 and errno is not
  // consulted.
  int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(child_end);
  if (spawned != 0) {
    ::close(pair[0]);
    return Start::Unavailable;
  }
  // From here running() is true, which exchange requires, and every failure has to go through
  // stop().
  pid_ = pid;
  fd_ = pair[0];
  // Counted before the Init answer, so a helper that fails to load its library also advances the
  // number.
  ++generation_;

  helper::PayloadWriter init;
  init.u8(static_cast<std::uint8_t>(mode_)).text(library_.string());
  std::optional<helper::Frame> answer = exchange(helper::Kind::Init, init.bytes(), Clock::now() + call_limit_);
  // No stop() is needed here: exchange has already ended the helper when it returns nullopt.
  if (!answer) return Start::Unavailable;
  if (answer->kind == helper::Kind::Ok) return Start::Running;
  if (answer->kind == helper::Kind::Error) {
    // An error text that cannot be decoded still counts as LibraryFailed, with kUnavailable in its
    // place.
    try {
      helper::PayloadReader in(answer->payload);
      library_error = in.text();
    } catch (const std::runtime_error&) {
      library_error = kUnavailable;
    }
    stop();
    return Start::LibraryFailed;
  }
  stop();
  return Start::Unavailable;
}

std::optional<helper::Frame> RenderHost::receive(Clock::time_point deadline) {
  helper::Frame frame;
  if (helper::read_frame(fd_, frame, deadline, kMaxAnswerPayload) != helper::ReadStatus::Ok) {
    stop();
    return std::nullopt;
  }
  return frame;
}

std::optional<helper::Frame> RenderHost::exchange(helper::Kind kind, const std::vector<std::uint8_t>& payload,
                                                  Clock::time_point deadline) {
  if (!running()) return std::nullopt;
  if (!helper::write_frame(fd_, kind, payload)) {
    stop();
    return std::nullopt;
  }
  return receive(deadline);
}

namespace {

// The error text of an Error frame; anything else that is not `expected` is out of turn.
std::optional<std::string> error_text(const helper::Frame& frame) {
  if (frame.kind != helper::Kind::Error) return std::nullopt;
  helper::PayloadReader in(frame.payload);
  return in.text();
}

}  // namespace

ReaderResult<HelperOpened> RenderHost::open(std::uint32_t id, const std::filesystem::path& path, std::uint64_t length,
                                            const std::optional<std::string>& expected_sha256) {
  std::string ignored;
  if (ensure_started(ignored) != Start::Running) return reader_error(kUnavailable);
  helper::PayloadWriter out;
  // The 1 or 0 tells an absent hash from an empty one; the text field is written either way, so
  // the layout stays fixed.
  out.u32(id).text(path.string()).u64(length).u8(expected_sha256 ? 1 : 0).text(expected_sha256.value_or(""));
  std::optional<helper::Frame> answer = exchange(helper::Kind::Open, out.bytes(), Clock::now() + call_limit_);
  if (!answer) return reader_error(kUnavailable);
  try {
    // A readable Error answer concerns this request alone, so the helper keeps running.
    if (std::optional<std::string> error = error_text(*answer)) return reader_error(*error);
    if (answer->kind == helper::Kind::Opened) {
      helper::PayloadReader in(answer->payload);
      HelperOpened opened;
      opened.pages = in.u32();
      opened.width = in.f64();
      opened.height = in.f64();
      return opened;
    }
  } catch (const std::runtime_error&) {
  }
  // Reached on an unexpected kind or an undecodable payload.
  stop();
  return reader_error(kUnavailable);
}

ReaderResult<std::vector<std::uint8_t>> RenderHost::render(std::uint32_t id, const Render& request,
                                                           const ImageOutput& output,
                                                           const std::function<bool()>& drawn) {
  std::string ignored;
  if (ensure_started(ignored) != Start::Running) return reader_error(kUnavailable);
  // One deadline covers both exchanges and the callback: with a limit of 10 s, 7 s spent drawing
  // leaves 3 s for the rest. Starting the helper has its own limit.
  const Clock::time_point deadline = Clock::now() + call_limit_;
  helper::PayloadWriter out;
  out.u32(id).u32(request.page).u32(request.width).u32(request.height);
  for (double c : request.crop) out.f64(c);
  out.u8(static_cast<std::uint8_t>(output.format)).u8(static_cast<std::uint8_t>(output.quality));
  std::optional<helper::Frame> answer = exchange(helper::Kind::Render, out.bytes(), deadline);
  if (answer && answer->kind == helper::Kind::Drawn) {
    const bool wanted = drawn();
    answer = exchange(wanted ? helper::Kind::Continue : helper::Kind::Drop, {}, deadline);
  }
  if (!answer) return reader_error(kUnavailable);
  if (answer->kind == helper::Kind::Image) return std::move(answer->payload);
  try {
    if (std::optional<std::string> error = error_text(*answer)) return reader_error(*error);
  } catch (const std::runtime_error&) {
  }
  stop();
  return reader_error(kUnavailable);
}

void RenderHost::close(std::uint32_t id) {
  if (!running()) return;
  // No answer is read for Close. A failed write ends the helper, and its open documents with it.
  if (!helper::write_frame(fd_, helper::Kind::Close, helper::PayloadWriter().u32(id).bytes())) stop();
}

}  // namespace zarvo::native_reader
