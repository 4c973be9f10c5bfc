// A value behind a mutex that remembers a holder that left by an exception.
#pragma once

#include <exception>
#include <mutex>
#include <stdexcept>

namespace zarvo {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

struct PoisonedLock : std::runtime_error {
  PoisonedLock() : std::runtime_error(kPoisonedLock) {}
};

// A value behind a mutex that remembers when a holder left by an exception: every later lock()
// throws PoisonedLock ("poisoned lock: another task failed inside").
template <typename T>
class Guarded {
 public:
  class Lock {
   public:
    Lock(Guarded& g) : g_(g), lk_(g.mu_), exceptions_(std::uncaught_exceptions()) {
      if (g_.poisoned_) throw PoisonedLock();
    }
    // Takes the lock only when it is free; owns() tells whether it did.
    Lock(Guarded& g, std::try_to_lock_t) : g_(g), lk_(g.mu_, std::try_to_lock), exceptions_(std::uncaught_exceptions()) {
      if (lk_.owns_lock() && g_.poisoned_) throw PoisonedLock();
    }
    ~Lock() {
      if (lk_.owns_lock() && std::uncaught_exceptions() > exceptions_) g_.poisoned_ = true;
    }
    bool owns() const { return lk_.owns_lock(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    T& operator*() { return g_.value_; }
    T* operator->() { return &g_.value_; }

   private:
    Guarded& g_;
    std::unique_lock<std::mutex> lk_;
    int exceptions_;
  };

  Lock lock() { return Lock(*this); }
  bool poisoned() {
    std::lock_guard<std::mutex> lk(mu_);
    return poisoned_;
  }

 private:
  std::mutex mu_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace zarvo
