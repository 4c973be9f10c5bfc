// Job registries and the two cancel commands.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "src/conversion/commands/conversion_commands.h"
#include "src/conversion/jobs/conversion_jobs.h"
#include "tests/conversion/support.h"

namespace zarvo {
namespace {

// Checks the registries that tie a job id to a shared cancel flag, and the two commands that set
// such a flag. Registering hands out the flag, cancelling sets it, and removing the id frees it
// for a later job with a flag of its own. The Office and HTML registries are independent, and the
// tests build their own, so no state passes between them. poison() brings a registry's lock into
// the state left by a task that failed while holding it.
void poison(JobRegistry& jobs) {
  try {
    // The guard must still be alive when the exception is thrown, so that it is destroyed during
    // unwinding and not by a normal exit from the scope.
    auto held = jobs.jobs.lock();
    throw std::runtime_error("task failed while holding the lock");
  } catch (const std::runtime_error&) {
  }
}

TEST(ConversionJobs, DuplicateIdsAreRefusedWithTheRegistrysText) {
  OfficeJobs office;
  HtmlJobs html;
  auto first = register_conversion_job(office, "job-1");
  ASSERT_TRUE(first.ok());
  EXPECT_FALSE(first.value()->load());

  auto again = register_conversion_job(office, "job-1");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.message(), "Conversion job already exists");

  // The same id stands in the other registry independently.
  auto in_html = register_conversion_job(html, "job-1");
  ASSERT_TRUE(in_html.ok());
  auto html_again = register_conversion_job(html, "job-1");
  ASSERT_FALSE(html_again.ok());
  EXPECT_EQ(html_again.message(), "HTML job already exists");

  // Ids are compared byte for byte.
  EXPECT_TRUE(register_conversion_job(office, "JOB-1").ok());
  EXPECT_TRUE(register_conversion_job(office, "job-1 ").ok());

  // The refused duplicate left the running job's flag in place: cancelling reaches it.
  cancel_conversion_job("job-1", office);
  EXPECT_TRUE(first.value()->load());
  EXPECT_FALSE(in_html.value()->load());
}

TEST(ConversionJobs, RemovedIdGetsANewClearFlag) {
  OfficeJobs office;
  auto first = register_conversion_job(office, "job");
  ASSERT_TRUE(first.ok());
  cancel_conversion_job("job", office);
  cancel_conversion_job("job", office);  // twice is the same as once
  EXPECT_TRUE(first.value()->load());
  ASSERT_TRUE(remove_conversion_job(office, "job").ok());
  ASSERT_TRUE(remove_conversion_job(office, "job").ok());  // absent id: nothing changes

  cancel_conversion_job("job", office);  // not registered: not remembered
  auto second = register_conversion_job(office, "job");
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(second.value()->load());
  // A separate flag is needed because the old worker may still be reading its own; clearing that
  // one for the new job would undo the cancellation.
  EXPECT_NE(first.value(), second.value());
  EXPECT_TRUE(first.value()->load());  // the old worker's share keeps its state
}

TEST(ConversionJobs, PoisonedLockAnswersItsTextAndCancelIgnoresIt) {
  OfficeJobs office;
  // Poisoned before anything is registered, so the register, remove and cancel calls below all
  // meet the failed lock.
  poison(office);
  auto registered = register_conversion_job(office, "job");
  ASSERT_FALSE(registered.ok());
  EXPECT_EQ(registered.message(), "poisoned lock: another task failed inside");
  auto removed = remove_conversion_job(office, "job");
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.message(), "poisoned lock: another task failed inside");
  EXPECT_NO_THROW(cancel_conversion_job("job", office));
}

TEST(ConversionJobs, ConcurrentRegistrationsOfOneIdLetExactlyOneThrough) {
  // One round may miss a race between looking up the id and inserting it, so the contest is
  // repeated, with an empty registry each time.
  for (int round = 0; round < 50; ++round) {
    OfficeJobs office;
    std::atomic<int> accepted{0}, refused{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
      threads.emplace_back([&] {
        auto r = register_conversion_job(office, "same");
        (r.ok() ? accepted : refused)++;
      });
    // The counters are final only after the joins; of 8 threads, 1 must be accepted and 7 refused.
    for (auto& t : threads) t.join();
    ASSERT_EQ(accepted.load(), 1);
    ASSERT_EQ(refused.load(), 7);
  }
}

TEST(CancelCommands, EachCancelsOnlyItsOwnRegistry) {
  test::CommandHarness harness;
  // Registered directly in the registries that the harness gives the commands, so the flags can be
  // watched from here.
  auto office = register_conversion_job(*harness.states().office_jobs, "shared-id");
  auto html = register_conversion_job(*harness.states().html_jobs, "shared-id");
  ASSERT_TRUE(office.ok() && html.ok());

  CommandResult r = harness.call(cancel_html_conversion, "cancel_html_conversion", {{"jobId", "shared-id"}});
  EXPECT_FALSE(r.is_error());
  EXPECT_TRUE(r.json.is_null());
  EXPECT_TRUE(html.value()->load());
  EXPECT_FALSE(office.value()->load());

  r = harness.call(cancel_office_conversion, "cancel_office_conversion", {{"jobId", "shared-id"}});
  EXPECT_TRUE(r.json.is_null());
  EXPECT_TRUE(office.value()->load());

  // An id never registered: null, nothing changes.
  r = harness.call(cancel_office_conversion, "cancel_office_conversion", {{"jobId", "unknown"}});
  EXPECT_FALSE(r.is_error());
  EXPECT_TRUE(r.json.is_null());
  // Still one entry, shared-id: cancelling sets a flag without removing the job, and an unknown id
  // adds nothing.
  EXPECT_EQ(harness.states().office_jobs->jobs.lock()->size(), 1u);
}

TEST(CancelCommands, MissingOrMistypedJobIdIsRefusedByTheReader) {
  test::CommandHarness harness;
  EXPECT_THROW(harness.call(cancel_office_conversion, "cancel_office_conversion", Json::object()), ArgError);
  // The number 5 is not converted to the id "5"; a wrong type is refused like a missing argument.
  EXPECT_THROW(harness.call(cancel_html_conversion, "cancel_html_conversion", {{"jobId", 5}}), ArgError);
}

}  // namespace
}  // namespace zarvo
