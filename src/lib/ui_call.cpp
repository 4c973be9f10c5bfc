/*
 * Posts work to the UI thread and waits for it behind a small state machine, the Gate. The posted
 * closure moves it from Pending to Running to Done, while a caller whose wait expires moves it
 * from Pending to Dropped. Both moves happen under the gate's mutex, so exactly one side wins.
 */
#include "src/lib/ui_call.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace zarvo {

namespace {
std::atomic<std::chrono::milliseconds::rep> g_limit_ms{10000};
}  // namespace

std::chrono::milliseconds ui_wait_limit() { return std::chrono::milliseconds(g_limit_ms.load()); }
void set_ui_wait_limit(std::chrono::milliseconds limit) { g_limit_ms = limit.count(); }

bool run_on_ui_in_time(AppHandle& app, std::function<void()> fn) {
  struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    enum { Pending, Running, Done, Dropped } state = Pending;
    std::exception_ptr error;
  };
  auto gate = std::make_shared<Gate>();
  // The closure shares ownership of the gate, because it may come up after the caller has given up
  // and returned.
  app.post_to_ui([gate, fn = std::move(fn)] {
    {
      std::lock_guard<std::mutex> lk(gate->mu);
      if (gate->state == Gate::Dropped) return;
      gate->state = Gate::Running;
    }
    try {
      fn();
    } catch (...) {
      // Written without the lock, yet the caller reads it only after seeing Done, which is set
      // under the lock afterwards.
      gate->error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lk(gate->mu);
      gate->state = Gate::Done;
    }
    gate->cv.notify_all();
  });
  std::unique_lock<std::mutex> lk(gate->mu);
  if (!gate->cv.wait_for(lk, ui_wait_limit(), [&] { return gate->state == Gate::Done; })) {
    if (gate->state == Gate::Pending) {
      gate->state = Gate::Dropped;
      return false;
    }
    // Already running: fn may use the caller's locals by reference, so returning now would leave
    // them dangling.
    gate->cv.wait(lk, [&] { return gate->state == Gate::Done; });
  }
  if (gate->error) std::rethrow_exception(gate->error);
  return true;
}

}  // namespace zarvo
