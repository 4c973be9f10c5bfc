// One-way answer channels between the UI thread, where the hidden renderer works, and the
// conversion's task, which waits for each answer in slices with a time limit and the cancel flag.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "src/conversion/outcome.h"
#include "src/lib/managed_states.h"

namespace zarvo {

using namespace std::chrono_literals;

inline constexpr const char* kHtmlCancelled = "Conversion cancelled";
inline constexpr const char* kHtmlTimedOut = "HTML conversion timed out.";
inline constexpr const char* kHtmlRendererClosed = "HTML renderer closed unexpectedly.";

// How long one wait slice lasts, and the pause between two readiness checks.
inline constexpr std::chrono::milliseconds kRendererSlice = 80ms;

// Success (with the JSON text of a script's value, else empty) or a failure text.
struct RendererAnswer {
  bool ok = true;
  std::string text;
  static RendererAnswer success(std::string json = {}) { return {true, std::move(json)}; }
  static RendererAnswer failure(std::string text) { return {false, std::move(text)}; }
};

namespace detail {
struct ChannelCore {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<RendererAnswer> answers;
  bool closed = false;
};
// Closes the channel when the last copy of its sender goes.
struct SenderLink {
  std::shared_ptr<ChannelCore> core;
  ~SenderLink();
};
}  // namespace detail

// The sending side: copies share one link; sending never fails, also after the receiver is gone.
class AnswerSender {
 public:
  explicit AnswerSender(std::shared_ptr<detail::SenderLink> link) : link_(std::move(link)) {}
  void send(RendererAnswer answer) const;

 private:
  std::shared_ptr<detail::SenderLink> link_;
};

class AnswerReceiver {
 public:
  explicit AnswerReceiver(std::shared_ptr<detail::ChannelCore> core) : core_(std::move(core)) {}
  enum class Status { Answer, Empty, Closed };
  // Waits up to `wait` for the next answer. Closed: every sender is gone and nothing is left.
  Status receive(std::chrono::milliseconds wait, RendererAnswer& answer);

 private:
  std::shared_ptr<detail::ChannelCore> core_;
};

std::pair<AnswerSender, AnswerReceiver> answer_channel();

// Waits for the next answer: each slice first reads the cancel flag ("Conversion cancelled"), then
// the limit (more than `limit` since the wait began answers "HTML conversion timed out."), then
// waits up to one slice. A failure answer becomes its text; a closed channel answers "HTML
// renderer closed unexpectedly.".
Outcome<std::string> await_renderer_result(AnswerReceiver& receiver, const CancelFlag& cancel,
                                           std::chrono::milliseconds limit);

// The pause between two readiness checks.
void renderer_poll_pause();

}  // namespace zarvo
