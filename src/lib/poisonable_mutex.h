// A mutex that remembers when a holder left it by an exception: from then on it counts as
// poisoned for the rest of the run, and every later attempt to take it is refused. The update and
// component operations use it as their single-flight guards.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>

namespace zarvo {

class PoisonableMutex {
 public:
  enum class Take { Taken, Busy, Poisoned };

  // Holds the mutex while alive; marks it poisoned when destroyed during stack unwinding.
  class Guard {
   public:
    Guard() = default;
    Guard(Guard&& other) noexcept : owner_(other.owner_), exceptions_(other.exceptions_) { other.owner_ = nullptr; }
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        release();
        owner_ = other.owner_;
        exceptions_ = other.exceptions_;
        other.owner_ = nullptr;
      }
      return *this;
    }
    Guard(const Guard&) = delete;
    ~Guard() { release(); }
    bool held() const { return owner_ != nullptr; }
    void release() {
      if (!owner_) return;
      if (std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
      owner_->mutex_.unlock();
      owner_ = nullptr;
    }

   private:
    friend class PoisonableMutex;
    explicit Guard(PoisonableMutex* owner) : owner_(owner), exceptions_(std::uncaught_exceptions()) {}
    PoisonableMutex* owner_ = nullptr;
    int exceptions_ = 0;
  };

  // Takes the mutex only if it is free. A poisoned mutex is released again at once.
  Take try_take(Guard& guard) {
    if (!mutex_.try_lock()) return Take::Busy;
    if (poisoned_) {
      mutex_.unlock();
      return Take::Poisoned;
    }
    guard = Guard(this);
    return Take::Taken;
  }

  // Waits for the mutex. False (and released again) when it is poisoned.
  bool take(Guard& guard) {
    mutex_.lock();
    if (poisoned_) {
      mutex_.unlock();
      return false;
    }
    guard = Guard(this);
    return true;
  }

  bool poisoned() const { return poisoned_; }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
};

}  // namespace zarvo
