// Independent jobs spread over a few threads. The patcher hashes many files that do not depend
// on one another (payloads of the package, backups, installed results); each job writes only its
// own result slot, and the caller reads the slots in list order afterwards, so the first failure in
// list order decides the outcome exactly as a loop on one thread would.
#pragma once

#include <cstddef>
#include <functional>

namespace zarvo::patch {

// Runs job(0) .. job(count - 1) on up to eight worker threads (fewer on a machine with fewer
// cores), and `alongside` (when given) on the calling thread meanwhile; returns when all are done.
// Where no thread can be started, the jobs run on the calling thread after `alongside`.
void run_parallel_jobs(std::size_t count, const std::function<void(std::size_t)>& job,
                       const std::function<void()>& alongside = {});

}  // namespace zarvo::patch
