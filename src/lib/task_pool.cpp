/*
 * Runs queued work on threads that submit starts on demand; mu_ guards the queue, the idle count
 * and the stop flag shared with the workers.
 */
#include "src/lib/task_pool.h"

namespace zarvo {

TaskPool::TaskPool(std::size_t max_threads) : max_threads_(max_threads) {}

TaskPool::~TaskPool() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void TaskPool::submit(std::function<void()> work) {
  std::lock_guard<std::mutex> lk(mu_);
  queue_.push_back(std::move(work));
  // Idle workers are weighed against queued items: with one idle and two queued, 1 < 2 starts
  // another thread.
  if (idle_ < queue_.size() && threads_.size() < max_threads_) threads_.emplace_back([this] { worker(); });
  cv_.notify_one();
}

void TaskPool::worker() {
  std::unique_lock<std::mutex> lk(mu_);
  for (;;) {
    ++idle_;
    cv_.wait(lk, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping with nothing left
    auto work = std::move(queue_.front());
    queue_.pop_front();
    // Work runs unlocked, so it may itself call submit.
    lk.unlock();
    work();
    lk.lock();
  }
}

}  // namespace zarvo
