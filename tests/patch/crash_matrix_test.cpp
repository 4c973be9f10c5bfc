// Crash matrix: the test build is ended with _exit at every fault point of staging, commit and
// recovery, then run again. Afterwards no transaction folder is left, every file is all-old or
// all-new, and the recorded version is the installed program's.
#include <gtest/gtest.h>

#include "patch/testing/fault_plan.h"
#include "tests/patch/support/patch_fixture.h"
#include "tests/patch/support/settled_state.h"

namespace zarvo::testing {
namespace {

using State = PatchFixture::State;
using patch::testing::kCrashExitCode;

nlohmann::json crash_at(const std::string& point, int hit) {
  return {{"flushes", false}, {"points", {{{"action", "crash"}, {"point", point}, {"hit", hit}}}}};
}

// The commit point is the move of the committed journal: a crash after it leaves the new version.
State expected_after(const PatchFixture::PatcherRun& crashed) {
  return crashed.reached("commit-journal-moved") ? State::New : State::Old;
}

// The run after a crash settles the transaction (its manifest file is missing, so it ends with
// PATCH_PACKAGE_INVALID right after the recovery); then a full run applies the patch.
void settle_and_finish(PatchFixture& fx, const PatchSpec& spec, State expected) {
  const auto settle = fx.run_test_patcher(PatchFixture::kNoFlush, false);
  EXPECT_EQ(settle.exit_code, 1);
  EXPECT_EQ(settle.result, "PATCH_PACKAGE_INVALID");
  EXPECT_EQ(settle.output, "");
  expect_settled(fx, spec, expected);

  // The same patch again: applied now, or refused when the installation already holds it.
  const auto finish = fx.run_test_patcher(PatchFixture::kNoFlush);
  EXPECT_EQ(finish.exit_code, expected == State::New ? 1 : 0);
  EXPECT_EQ(finish.result, expected == State::New ? "PATCH_BASE_MISMATCH" : "OK");
  expect_settled(fx, spec, State::New);
}

struct Prepared {
  PatchFixture fx;
  PatchSpec spec = fx.default_spec();
  Prepared() {
    fx.write_package(spec);
    fx.write_manifest(spec);
  }
};

// The points a run with `plan` reaches, after the first point named `from` (all when empty).
std::vector<std::pair<std::string, int>> points_of(const nlohmann::json& plan, bool with_manifest,
                                                   const nlohmann::json& setup = nullptr, const std::string& from = "") {
  Prepared p;
  if (!setup.is_null()) {
    const auto first = p.fx.run_test_patcher(setup);
    if (first.exit_code != kCrashExitCode) throw std::runtime_error("set-up run did not crash");
  }
  const auto run = p.fx.run_test_patcher(plan, with_manifest);
  std::vector<std::pair<std::string, int>> out;
  bool started = from.empty();
  for (const auto& [point, hit] : run.points()) {
    if (started) out.emplace_back(point, hit);
    if (point == from) started = true;
  }
  return out;
}

// Every point of a clean run, dealt out over a few tests so that they run side by side.
constexpr int kSlices = 4;
class CrashAtEveryPoint : public ::testing::TestWithParam<int> {};

TEST_P(CrashAtEveryPoint, OfStagingAndCommit) {
  const auto points = points_of(PatchFixture::kNoFlush, true);
  ASSERT_GE(points.size(), 20u);
  for (std::size_t i = static_cast<std::size_t>(GetParam()); i < points.size(); i += kSlices) {
    const auto& [point, hit] = points[i];
    SCOPED_TRACE(point + " #" + std::to_string(hit));
    Prepared p;
    const auto crashed = p.fx.run_test_patcher(crash_at(point, hit));
    ASSERT_EQ(crashed.exit_code, kCrashExitCode);
    EXPECT_EQ(crashed.output, "");
    settle_and_finish(p.fx, p.spec, expected_after(crashed));
  }
}

INSTANTIATE_TEST_SUITE_P(CrashMatrix, CrashAtEveryPoint, ::testing::Range(0, kSlices));

// A crash during the recovery of an earlier crash, at every point of that recovery.
void crash_during_recovery(const std::string& first_point, int first_hit) {
  const nlohmann::json first = crash_at(first_point, first_hit);
  const auto points = points_of(PatchFixture::kNoFlush, false, first);
  ASSERT_FALSE(points.empty());
  for (const auto& [point, hit] : points) {
    SCOPED_TRACE(first_point + " then " + point + " #" + std::to_string(hit));
    Prepared p;
    const auto crashed = p.fx.run_test_patcher(first);
    ASSERT_EQ(crashed.exit_code, kCrashExitCode);
    const auto recovery_crash = p.fx.run_test_patcher(crash_at(point, hit), false);
    ASSERT_EQ(recovery_crash.exit_code, kCrashExitCode);
    settle_and_finish(p.fx, p.spec, expected_after(crashed));
  }
}

TEST(CrashMatrix, RecoveryOfAHalfMovedCommit) { crash_during_recovery("commit-file-moved", 2); }
TEST(CrashMatrix, RecoveryAfterTheRegistryWasWritten) { crash_during_recovery("registry-written", 1); }
TEST(CrashMatrix, RecoveryOfACommittedTransaction) { crash_during_recovery("commit-journal-moved", 1); }

TEST(CrashMatrix, EveryPointOfTheRollbackAfterAFailedCommit) {
  // The registry write fails, so the commit is rolled back in the same run; crash inside that.
  const nlohmann::json fail = {{"flushes", false},
                               {"points", {{{"action", "fail"}, {"point", "registry-set"}, {"hit", 1}}}}};
  const auto points = points_of(fail, true, nullptr, "registry-set");
  ASSERT_FALSE(points.empty());
  for (const auto& [point, hit] : points) {
    SCOPED_TRACE(point + " #" + std::to_string(hit));
    Prepared p;
    nlohmann::json plan = fail;
    plan["points"].push_back({{"action", "crash"}, {"point", point}, {"hit", hit}});
    const auto crashed = p.fx.run_test_patcher(plan);
    ASSERT_EQ(crashed.exit_code, kCrashExitCode);
    settle_and_finish(p.fx, p.spec, State::Old);
  }
  // Without a crash that run reports the registry failure with the rollback done.
  Prepared p;
  const auto run = p.fx.run_test_patcher(fail);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.result, "PATCH_REGISTRY_ERROR");
  expect_settled(p.fx, p.spec, State::Old);
}

}  // namespace
}  // namespace zarvo::testing
