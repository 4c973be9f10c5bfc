// The five managed states the application registers at start-up, each behind its own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// PDF paths waiting to be opened by the page.
struct PendingPaths {
  Guarded<std::vector<std::string>> paths;
};

// Conversion jobs by the page's job id, each with its shared cancel flag.
struct JobRegistry {
  Guarded<std::map<std::string, CancelFlag>> jobs;
};
struct OfficeJobs : JobRegistry {};
struct HtmlJobs : JobRegistry {};

// The one pending print document (owned by the printing subsystem).
struct PrintDocument {
  std::string id;
  std::string name;
  std::optional<std::vector<std::uint8_t>> bytes;
  std::optional<std::string> error;
  std::uint32_t current_page = 1;
  bool low_resolution = false;
};
struct PrintJob {
  Guarded<std::optional<PrintDocument>> document;
};

// Saved printer settings by printer name (opaque to everything but the printing subsystem), with
// the printing and cancel flags.
struct PrintState {
  Guarded<std::map<std::string, std::string>> saved_settings;
  std::atomic<bool> printing{false};
  std::atomic<bool> cancel{false};
};

// Registered empty, in this order, before the application is built.
class ManagedStates {
 public:
  ManagedStates()
      : pending_paths(std::make_unique<PendingPaths>()),
        office_jobs(std::make_unique<OfficeJobs>()),
        html_jobs(std::make_unique<HtmlJobs>()),
        print_job(std::make_unique<PrintJob>()),
        print_state(std::make_unique<PrintState>()) {}

  std::unique_ptr<PendingPaths> pending_paths;
  std::unique_ptr<OfficeJobs> office_jobs;
  std::unique_ptr<HtmlJobs> html_jobs;
  std::unique_ptr<PrintJob> print_job;
  std::unique_ptr<PrintState> print_state;
};

}  // namespace zarvo
