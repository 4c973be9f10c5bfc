// One running instance per user: a later start hands its arguments and working directory to the
// running one over a Unix socket in the user's runtime folder, then ends.
//
// The exchange on one connection: the later start sends its frame; the running instance answers
// 'T' (it is about to take it); the later start confirms with 'Y' only while its own time has not
// run out, and the running instance delivers only a confirmed hand-over, acknowledging it with
// 'K' once taken. A later start that gave up (it closed without confirming) is thus never
// delivered when the running instance wakes late. The running instance serves every connection
// at once, so one stalled start never holds up another.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zarvo::platform {

struct Handover {
  std::vector<std::string> args;  // the later start's whole argument list, its program path first
  std::string cwd;
};

inline constexpr std::size_t kMaxHandoverBytes = 1 << 20;
inline constexpr std::chrono::seconds kHandoverTimeout{10};

class SingleInstance {
 public:
  ~SingleInstance();

  // Claims the instance for `identifier`. When another instance already runs, sends it `mine`,
  // waits until it has taken the hand-over or `timeout` has passed, and answers nullptr: this
  // process should then end with exit code 0. Otherwise answers the claim of the running instance.
  static std::unique_ptr<SingleInstance> claim(const std::string& identifier, const Handover& mine,
                                               std::chrono::milliseconds timeout = kHandoverTimeout);

  // Starts taking hand-overs. `deliver` is called on a listener thread for each one, with a
  // completion to call once the hand-over has been taken (the later start is then released).
  using Deliver = std::function<void(Handover, std::function<void()> taken)>;
  void listen(Deliver deliver);

  // The folder of the lock and socket: <runtime dir>/<identifier>, private to the user.
  static std::filesystem::path folder_for(const std::string& identifier);

 private:
  SingleInstance() = default;
  void serve();

  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int wake_fd_[2] = {-1, -1};
  std::filesystem::path socket_path_;
  Deliver deliver_;
  std::thread thread_;
};

// Frame encoding, shared by both ends (exposed for tests).
std::string encode_handover(const Handover& h);
bool decode_handover(const std::string& frame, Handover& out);

}  // namespace zarvo::platform
