// The pool that runs task commands. It grows while every worker is busy, so a task that waits
// (for a dialog on the UI thread, a child process, the network) never holds up the others.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zarvo {

class TaskPool {
 public:
  explicit TaskPool(std::size_t max_threads = 256);
  ~TaskPool();  // finishes queued work, then joins
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void submit(std::function<void()> work);

 private:
  void worker();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  std::size_t max_threads_;
  bool stopping_ = false;
};

}  // namespace zarvo
