// Storage faults: no space, I/O errors and cross-device renames injected into each file-system
// call of a run, once or from that call on. Each run ends with exit 0 and the new version, exit 1
// and the old version, or exit 2 with the transaction folder kept; the next run then settles and
// finishes the update.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "patch/testing/fault_plan.h"
#include "src/patch_engine/journal.h"
#include "src/patch_engine/transaction_dir.h"
#include "tests/patch/support/patch_fixture.h"
#include "tests/patch/support/settled_state.h"

namespace zarvo::testing {
namespace {

using State = PatchFixture::State;

struct FaultKind {
  const char* op;
  int error;
  bool persistent;
  bool expect_rollback_failure;  // some call of the series must make the rollback itself fail
};

std::string describe(const FaultKind& k) {
  return std::string(k.op) + "_" + strerrorname_np(k.error) + (k.persistent ? "_from_then_on" : "_once");
}

void PrintTo(const FaultKind& k, std::ostream* out) { *out << describe(k); }

class StorageFaults : public ::testing::TestWithParam<FaultKind> {};

TEST_P(StorageFaults, EachCallOfTheRun) {
  const FaultKind kind = GetParam();
  int calls = 0;
  {
    PatchFixture fx;
    const PatchSpec spec = fx.default_spec();
    fx.write_package(spec);
    fx.write_manifest(spec);
    const auto clean = fx.run_test_patcher(PatchFixture::kNoFlush);
    ASSERT_EQ(clean.exit_code, 0);
    for (const auto& line : clean.trace) calls += line == std::string("io ") + kind.op;
  }
  ASSERT_GT(calls, 0);

  std::set<int> exits;
  for (int nth = 1; nth <= calls; ++nth) {
    SCOPED_TRACE(describe(kind) + " at call " + std::to_string(nth));
    PatchFixture fx;
    const PatchSpec spec = fx.default_spec();
    fx.write_package(spec);
    fx.write_manifest(spec);
    const auto run = fx.run_test_patcher(
        {{"flushes", false},
         {"io", {{"op", kind.op}, {"nth", nth}, {"errno", kind.error}, {"persistent", kind.persistent}}}});
    EXPECT_EQ(run.output, "");
    exits.insert(run.exit_code);
    const std::string transaction = fx.file(patch::kTransactionDirName);
    switch (run.exit_code) {
      case 0:
        EXPECT_EQ(fx.state(spec), State::New);
        EXPECT_EQ(fx.display_version(), "1.0.5");
        // A folder left behind can only be a committed one.
        if (exists_nofollow(transaction + "/journal.json")) {
          EXPECT_NE(read_file(transaction + "/journal.json").find("\"committed\":true"), std::string::npos);
        }
        break;
      case 1:
        EXPECT_EQ(fx.state(spec), State::Old);
        EXPECT_EQ(fx.display_version(), installed_program_version(fx));
        EXPECT_NE(run.result, "PATCH_ROLLBACK_FAILED");
        break;
      case 2:
        EXPECT_TRUE(exists_nofollow(transaction));
        EXPECT_TRUE(run.result == "PATCH_ROLLBACK_FAILED" || run.result == "PATCH_RECOVERY_FAILED") << run.result;
        break;
      default:
        ADD_FAILURE() << "exit code " << run.exit_code;
    }

    // Where something is left to settle, the next run without faults settles it and ends with the
    // new version.
    if (exists_nofollow(transaction)) {
      const auto next = fx.run_test_patcher(PatchFixture::kNoFlush);
      EXPECT_TRUE(next.exit_code == 0 || next.result == "PATCH_BASE_MISMATCH") << next.result;
      expect_settled(fx, spec, State::New);
    }
  }
  if (kind.expect_rollback_failure) {
    EXPECT_TRUE(exits.count(2)) << "no call made the rollback fail";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Patcher, StorageFaults,
    ::testing::Values(FaultKind{"write", ENOSPC, false, false}, FaultKind{"write", ENOSPC, true, false},
                      FaultKind{"write", EIO, false, false}, FaultKind{"fsync", EIO, false, false},
                      FaultKind{"fsync", EIO, true, true}, FaultKind{"rename", EXDEV, false, false},
                      FaultKind{"rename", EXDEV, true, true}, FaultKind{"rename", EIO, false, false},
                      FaultKind{"create", ENOSPC, false, false}, FaultKind{"create", ENOSPC, true, false},
                      FaultKind{"mkdir", ENOSPC, false, false}, FaultKind{"link", EXDEV, true, false},
                      FaultKind{"link", EIO, false, false}, FaultKind{"unlink", EIO, false, false},
                      FaultKind{"unlink", EIO, true, false}, FaultKind{"stat", EIO, false, false},
                      FaultKind{"open", EIO, false, false}, FaultKind{"read", EIO, false, false},
                      FaultKind{"list", EIO, false, false}, FaultKind{"chown", EPERM, false, false}),
    [](const ::testing::TestParamInfo<FaultKind>& info) { return describe(info.param); });

}  // namespace
}  // namespace zarvo::testing
