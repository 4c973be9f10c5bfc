// The installed version in the uninstall key.
#include <gtest/gtest.h>

#include "patch/testing/fault_plan.h"
#include "src/patch_engine/display_version.h"
#include "src/update_protocol/error_codes.h"
#include "tests/patch/support/patch_fixture.h"

namespace zarvo::testing {
namespace {

namespace codes = update::codes;

TEST(WriteDisplayVersion, StoresUtf16WithItsNul) {
  PatchFixture fx;
  auto config = fx.patcher_config();
  ASSERT_TRUE(patch::write_display_version(config, update::kUninstallKeys[1], "1.0.4").ok());
  auto value = fx.registry().open_key(update::kUninstallKeys[1], false)->read_value("DisplayVersion", 64);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->first, platform::kRegSz);
  EXPECT_EQ(value->second, utf16le("1.0.4"));
  EXPECT_EQ(value->second.size(), 12u);
}

TEST(WriteDisplayVersion, Failures) {
  PatchFixture fx;
  auto config = fx.patcher_config();
  // A version of two parts writes nothing.
  auto bad = patch::write_display_version(config, update::kUninstallKeys[1], "1.0");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), codes::kManifestInvalid);
  EXPECT_EQ(fx.display_version(), "1.0.4");
  // A key that does not exist cannot be opened for writing.
  auto missing = patch::write_display_version(config, update::kUninstallKeys[0], "1.0.5");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), codes::kInstallationUnsupported);
  // A write or flush that fails.
  for (const char* point : {"registry-set", "registry-flush"}) {
    SCOPED_TRACE(point);
    auto plan = std::make_shared<patch::testing::FaultPlan>();
    plan->points = {{patch::testing::FaultPlan::PointAction::Kind::Fail, point, 1, "", ""}};
    config.faults = plan;
    auto failed = patch::write_display_version(config, update::kUninstallKeys[1], "1.0.5");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), codes::kRegistryError);
  }
}

}  // namespace
}  // namespace zarvo::testing
