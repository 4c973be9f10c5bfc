// The zarvo-patch programs as processes: the shipped build's contract at its edges, the absence of
// every test hook from it, and two runs against one installation.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "patch/testing/fault_plan.h"
#include "src/patch_engine/installation_lock.h"
#include "src/patch_engine/transaction_dir.h"
#include "tests/patch/support/patch_fixture.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;

// Every fault point name used in the engine's sources.
std::set<std::string> fault_point_names() {
  std::set<std::string> names;
  const std::regex literal("\"([a-z0-9-]+)\"");
  for (const auto& entry : fs::directory_iterator(std::string(ZARVO_SOURCE_DIR) + "/src/patch_engine")) {
    if (entry.path().extension() != ".cpp") continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (line.find("ZARVO_CRASH_POINT(") == std::string::npos && line.find("ZARVO_FAIL_POINT(") == std::string::npos) {
        continue;
      }
      for (std::sregex_iterator it(line.begin(), line.end(), literal), end; it != end; ++it) names.insert((*it)[1]);
    }
  }
  return names;
}

TEST(ShippedPatcher, ContainsNoTestHook) {
  const std::string shipped = read_file(shipped_patcher_path());
  const std::string test_build = read_file(test_patcher_path());
  const auto names = fault_point_names();
  ASSERT_GE(names.size(), 15u);
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    EXPECT_NE(test_build.find(name), std::string::npos);  // the scan finds real names
    EXPECT_EQ(shipped.find(name), std::string::npos);
  }
  for (const char* hook : {"ZARVO_PATCH_TEST_PLAN", "io-fault", "verificationKeyPem"}) {
    EXPECT_NE(test_build.find(hook), std::string::npos) << hook;
    EXPECT_EQ(shipped.find(hook), std::string::npos) << hook;
  }
}

TEST(ShippedPatcher, ArgumentsAndInstallationCheckBeforeAnyChange) {
  PatchFixture fx;
  const std::vector<std::vector<std::string>> argument_lists = {
      {},
      {fx.install_dir()},
      {fx.install_dir(), fx.package_path()},
      {fx.install_dir(), fx.package_path(), fx.manifest_path(), "extra"},
      // Three arguments, but the shipped program knows no such installation.
      {fx.install_dir(), fx.package_path(), fx.manifest_path()},
  };
  for (const auto& args : argument_lists) {
    SCOPED_TRACE(args.size());
    const ProcessResult result = run_process(shipped_patcher_path(), args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
  EXPECT_FALSE(exists_nofollow(fx.file(patch::kLockFileName)));
  for (const auto& [path, content] : fx.old_files) EXPECT_EQ(read_file(fx.file(path)), content);
}

TEST(TestPatcher, AppliesAndWritesNothingToAnyStream) {
  PatchFixture fx;
  const PatchSpec spec = fx.default_spec();
  fx.write_package(spec);
  fx.write_manifest(spec);
  const auto run = fx.run_test_patcher();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.result, "OK");
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(fx.state(spec), PatchFixture::State::New);
  EXPECT_EQ(fx.display_version(), "1.0.5");
}

TEST(TestPatcher, SecondRunIsBusyAndTheFirstGoesOn) {
  PatchFixture fx;
  const PatchSpec spec = fx.default_spec();
  fx.write_package(spec);
  fx.write_manifest(spec);
  const std::string reached = fx.root() + "/first-reached";
  const std::string release = fx.root() + "/first-release";
  // The first run holds the lock, paused in the middle of its commit.
  nlohmann::json pause = {{"points", {{{"action", "pause"}, {"point", "commit-file-moved"}, {"hit", 1},
                                       {"reached", reached}, {"release", release}}}}};
  PatchFixture::PatcherRun first;
  std::thread first_thread([&] { first = fx.run_test_patcher(pause); });
  for (int i = 0; i < 3000 && !fs::exists(reached); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(reached));

  const auto second = fx.run_test_patcher();
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(second.result, "UPDATE_BUSY");
  EXPECT_FALSE(second.reached("apply-transaction-created"));

  write_file(release, "");
  first_thread.join();
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(first.result, "OK");
  EXPECT_EQ(fx.state(spec), PatchFixture::State::New);
  EXPECT_TRUE(exists_nofollow(fx.file(patch::kLockFileName)));
}

// A mount point above the installation (a separate program-files volume, a bind mount of the
// program folder) is an ordinary set-up and the patch applies; one inside the installation could
// take a move to another file system, and the patch is refused before anything changes.
TEST(TestPatcher, MountPointsAboveTheInstallationAreFineAndInsideAreRefused) {
  struct Case {
    const char* mounted;  // relative to the fixture's root
    const char* result;
  } cases[] = {
      {"programs", "OK"},
      {"programs/Zarvo PDF", "OK"},
      {"programs/Zarvo PDF/notices", "PATCH_PATH_INVALID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mounted);
    PatchFixture fx;
    ASSERT_EQ(fx.install_dir(), fx.root() + "/programs/Zarvo PDF");
    const PatchSpec spec = fx.default_spec();
    fx.write_package(spec);
    fx.write_manifest(spec);
    const std::string mounted = fx.root() + "/" + c.mounted;
    const int code = in_mount_namespace([&] {
      if (!bind_mount(mounted, mounted)) return 10;
      const auto run = fx.run_test_patcher();
      return run.result == c.result ? 0 : 1;
    });
    if (code == kNoMountNamespace) GTEST_SKIP() << "this system refuses a private mount namespace";
    ASSERT_EQ(code, 0);
    const bool applied = std::string(c.result) == "OK";
    EXPECT_EQ(fx.state(spec), applied ? PatchFixture::State::New : PatchFixture::State::Old);
    EXPECT_EQ(fx.display_version(), applied ? "1.0.5" : "1.0.4");
    EXPECT_FALSE(exists_nofollow(fx.file(patch::kTransactionDirName)));
  }
}

}  // namespace
}  // namespace zarvo::testing
