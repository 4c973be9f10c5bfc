#include "src/patch_engine/parallel_jobs.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace zarvo::patch {

namespace {
// Hashing is bound by the processor, so up to eight; the file system work gains nothing beyond
// four here but loses nothing either.
constexpr unsigned kMaxWorkers = 8;
}  // namespace

void run_parallel_jobs(std::size_t count, const std::function<void(std::size_t)>& job,
                       const std::function<void()>& alongside) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) job(i);
  };
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t wanted = std::min<std::size_t>({count, kMaxWorkers, cores});
  std::vector<std::thread> workers;
  workers.reserve(wanted);
  for (std::size_t t = 0; t < wanted; ++t) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the jobs left over run below
    }
  }
  if (alongside) alongside();
  work();  // the calling thread helps with what is left (everything when no worker started)
  for (auto& worker : workers) worker.join();
}

}  // namespace zarvo::patch
