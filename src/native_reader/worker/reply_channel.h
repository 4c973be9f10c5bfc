// A one-shot reply channel: the requester waits for at most one answer until a deadline; the worker
// sends without ever blocking, and a reply to a requester that stopped waiting is dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zarvo::native_reader {

template <typename T>
struct ReplySlot {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<T> value;
  bool closed = false;  // a reply arrived, or the sender was dropped without one
};

template <typename T>
class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<ReplySlot<T>> slot) : slot_(std::move(slot)) {}
  ReplySender(ReplySender&& other) noexcept = default;
  ReplySender& operator=(ReplySender&&) = delete;
  ReplySender(const ReplySender&) = delete;
  ReplySender& operator=(const ReplySender&) = delete;
  // A sender dropped without a reply closes the channel: the requester stops waiting at once.
  ~ReplySender() { finish(std::nullopt); }

  void send(T value) { finish(std::move(value)); }

 private:
  void finish(std::optional<T> value) {
    if (!slot_) return;
    {
      std::lock_guard<std::mutex> lock(slot_->mu);
      if (!slot_->closed && value) slot_->value = std::move(value);
      slot_->closed = true;
    }
    slot_->cv.notify_all();
    slot_.reset();
  }

  std::shared_ptr<ReplySlot<T>> slot_;
};

// The reply, or nullopt when the deadline passed or the channel closed without one.
template <typename T>
std::optional<T> wait_for_reply(ReplySlot<T>& slot, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(slot.mu);
  slot.cv.wait_until(lock, deadline, [&] { return slot.closed; });
  if (!slot.value) return std::nullopt;
  return std::move(slot.value);
}

}  // namespace zarvo::native_reader
