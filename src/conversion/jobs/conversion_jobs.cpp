/*
 * Tracks running conversions in a lock-guarded map from job id to a shared atomic flag.
 * Registering gives the caller a share of the flag that the map holds, cancelling sets it through
 * the map, and removing drops only the map's share, so a conversion that kept its own share can go
 * on reading it.
 */
#include "src/conversion/jobs/conversion_jobs.h"

#include <atomic>
#include <memory>

namespace zarvo {

namespace {

Outcome<CancelFlag> register_in(JobRegistry& jobs, const std::string& job_id, const char* duplicate_text) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  try {
    auto map = jobs.jobs.lock();
    // The test and the insert happen under one lock, so two callers with the same id cannot both
    // register.
    if (map->count(job_id)) return Message{duplicate_text};
    map->emplace(job_id, flag);
  } catch (const PoisonedLock&) {
    return Message{kPoisonedLock};
  }
  return flag;
}

}  // namespace

Outcome<CancelFlag> register_conversion_job(OfficeJobs& jobs, const std::string& job_id) {
  return register_in(jobs, job_id, kOfficeJobExists);
}

Outcome<CancelFlag> register_conversion_job(HtmlJobs& jobs, const std::string& job_id) {
  return register_in(jobs, job_id, kHtmlJobExists);
}

Status remove_conversion_job(JobRegistry& jobs, const std::string& job_id) {
  try {
    auto map = jobs.jobs.lock();
    map->erase(job_id);
  } catch (const PoisonedLock&) {
    return Message{kPoisonedLock};
  }
  return success();
}

void cancel_conversion_job(const std::string& job_id, JobRegistry& jobs) {
  try {
    auto map = jobs.jobs.lock();
    auto it = map->find(job_id);
    // Only the flag changes; the entry stays, so the id counts as taken until
    // remove_conversion_job erases it.
    if (it != map->end()) it->second->store(true);
  } catch (const PoisonedLock&) {
  }
}

}  // namespace zarvo
