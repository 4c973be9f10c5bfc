/*
 * Passes answers from the UI thread to a waiting task through a queue guarded by a mutex. Copies
 * of the sender share one link, whose destructor marks the queue closed; the receiver holds the
 * queue directly, so it can still read what was sent before.
 */
#include "src/conversion/html/renderer_channel.h"

#include <thread>

namespace zarvo {

namespace detail {
SenderLink::~SenderLink() {
  {
    std::lock_guard<std::mutex> lk(core->mu);
    core->closed = true;
  }
  core->cv.notify_all();
}
}  // namespace detail

void AnswerSender::send(RendererAnswer answer) const {
  detail::ChannelCore& core = *link_->core;
  {
    std::lock_guard<std::mutex> lk(core.mu);
    core.answers.push_back(std::move(answer));
  }
  core.cv.notify_all();
}

AnswerReceiver::Status AnswerReceiver::receive(std::chrono::milliseconds wait, RendererAnswer& answer) {
  std::unique_lock<std::mutex> lk(core_->mu);
  core_->cv.wait_for(lk, wait, [&] { return !core_->answers.empty() || core_->closed; });
  // Looked at before the closed flag, so an answer sent just before the last sender went is not
  // lost.
  if (!core_->answers.empty()) {
    answer = std::move(core_->answers.front());
    core_->answers.pop_front();
    return Status::Answer;
  }
  return core_->closed ? Status::Closed : Status::Empty;
}

std::pair<AnswerSender, AnswerReceiver> answer_channel() {
  auto core = std::make_shared<detail::ChannelCore>();
  // Only the sender gets the link. If the receiver held it too, the channel could not close while
  // someone waits on it.
  auto link = std::shared_ptr<detail::SenderLink>(new detail::SenderLink{core});
  return {AnswerSender(std::move(link)), AnswerReceiver(std::move(core))};
}

Outcome<std::string> await_renderer_result(AnswerReceiver& receiver, const CancelFlag& cancel,
                                           std::chrono::milliseconds limit) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (cancel->load()) return Message{kHtmlCancelled};
    // Both tests run between slices, so a cancel or a spent limit may be noticed about 80 ms late.
    if (std::chrono::steady_clock::now() - start > limit) return Message{kHtmlTimedOut};
    RendererAnswer answer;
    switch (receiver.receive(kRendererSlice, answer)) {
      case AnswerReceiver::Status::Answer:
        if (!answer.ok) return Message{std::move(answer.text)};
        return std::move(answer.text);
      case AnswerReceiver::Status::Closed: return Message{kHtmlRendererClosed};
      case AnswerReceiver::Status::Empty: break;
    }
  }
}

void renderer_poll_pause() { std::this_thread::sleep_for(kRendererSlice); }

}  // namespace zarvo
