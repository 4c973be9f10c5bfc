// The hand-over: the re-verification of the prepared executable, the digest handed to the raised
// side, the feed file, the pending record, the update executable's argument list and the delayed
// exit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "tests/updates/support/orphan_reaper.h"
#include "tests/updates/support/update_env.h"
#include "src/platform/launcher.h"
#include "src/updates/check_for_updates.h"
#include "src/updates/install_app_update.h"
#include "src/updates/pending_update.h"
#include "src/updates/prepare_update_download.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;
using updates::install_app_update_job;

// Drives an update up to the hand-over and inspects what the launcher received and what was left
// on disk. A signed manifest is served, the check reads it, and the download puts the prepared
// update into the context's state, from which the install job takes it; install without that order
// ends in UPDATE_CHECK_REQUIRED. The recording launcher stands in for the raised side and keeps
// the program bytes, digest and arguments of each start. Environment and app are new for every
// test, so records, feeds and exits can be counted from zero.
class InstallTest : public ::testing::Test {
 protected:
  // Checks and downloads the update of `claims` for the running version.
  updates::UpdateContext prepared(const nlohmann::ordered_json& claims, const std::string& running = "1.0.4") {
    // The running version decides the route for the same claims: 1.0.4 gets the patch, while 1.0.2
    // has to install a base first.
    env.serve_manifest(env.sign(claims));
    auto context = env.context(running);
    // Expectations are used here because gtest's fatal assertions return without a value and so do
    // not compile in a function that returns a context.
    EXPECT_TRUE(updates::check_for_updates_job(context));
    auto path = updates::prepare_update_download(context, app, false, false);
    EXPECT_TRUE(path) << path.error();
    return context;
  }
  // Folds success and failure into one string, so that a test can compare the outcome in a single
  // line and see the error code when it differs.
  std::string install_error(const updates::UpdateContext& context) {
    auto result = install_app_update_job(context, app);
    return result ? "OK" : result.error();
  }
  std::vector<std::string> feeds() {
    std::vector<std::string> out;
    // Feed files are found by their prefix because the rest of the name varies. Directory order is
    // unspecified, so tests that expect two feeds look at the count alone.
    for (const auto& e : fs::directory_iterator(env.updates_dir())) {
      if (e.path().filename().string().starts_with("feed-")) out.push_back(e.path().string());
    }
    return out;
  }

  UpdateEnv env;
  SyncRecordingApp app;
};

TEST_F(InstallTest, APatchIsHandedOverWithItsDigestAndTheFeedFile) {
  auto claims = env.claims();
  auto context = prepared(claims);
  // Taken before the install, so the comparison below uses the path that the download chose.
  const fs::path downloaded = context.state->prepared->file;
  ASSERT_EQ(install_error(context), "OK");

  ASSERT_EQ(env.launcher->starts.size(), 1u);
  const auto& start = env.launcher->starts[0];
  // The raised side gets the verified file with the size and digest the manifest gives it, so it
  // can check its own copy before it starts anything.
  EXPECT_EQ(start.program, fs::canonical(downloaded));
  EXPECT_EQ(start.program_bytes, env.patch_body);
  EXPECT_EQ(start.sha256, sha256_of(env.patch_body));
  EXPECT_EQ(start.bytes, env.patch_body.size());

  const auto feed = feeds();
  ASSERT_EQ(feed.size(), 1u);
  // The feed has to hold the served manifest byte for byte. Signing the same claims a second time
  // gives the same text, which makes this comparison possible.
  EXPECT_EQ(read_file(feed[0]), env.sign(claims));
  // 4242 is fixed by the test environment; the real process id would differ from run to run.
  EXPECT_EQ(start.args, std::vector<std::string>({"/P", "/R", "/UPDATE", "/ZARVOWAITPID=4242", "/ZARVOFEED=" + feed[0]}));

  auto pending = updates::read_pending_update(env.updates_dir());
  ASSERT_TRUE(pending) << pending.error();
  EXPECT_EQ(pending->phase, update::UpdatePhase::Patch);
  EXPECT_EQ(pending->token, env.sign(claims));
  // A direct patch finishes the update by itself, so the record names no patch to apply
  // afterwards.
  EXPECT_FALSE(pending->follow_patch);
  // Looks without following links, so even a dangling link of that name would count as a leftover.
  EXPECT_FALSE(exists_nofollow((env.updates_dir() / "pending.new").string()));
  EXPECT_EQ(env.exits.size(), 1u);
  EXPECT_TRUE(context.state->prepared) << "the prepared update stays after the hand-over";
}

TEST_F(InstallTest, ArgumentsReachTheExecutableAsTheyAreWhateverTheyHold) {
  // A feed path with spaces and shell characters stays one argument, unquoted.
  EXPECT_EQ(updates::update_executable_args(7, update::UpdatePhase::Patch, "/a b/\"c\";$(d)"),
            std::vector<std::string>({"/P", "/R", "/UPDATE", "/ZARVOWAITPID=7", "/ZARVOFEED=/a b/\"c\";$(d)"}));
  // One argument fewer than for the patch above: the feed path is passed in but left out of the
  // list.
  EXPECT_EQ(updates::update_executable_args(7, update::UpdatePhase::Base, "/f").size(), 4u);
  EXPECT_EQ(updates::update_executable_args(7, update::UpdatePhase::Full, "/f").size(), 4u);
}

TEST_F(InstallTest, ABaseInstallRecordsItsFollowPatchAndGetsNoFeed) {
  // The patch does not fit 1.0.2, so the base executable is started now and the patch waits in the
  // pending record for the next step.
  auto context = prepared(env.claims(), "1.0.2");
  ASSERT_EQ(install_error(context), "OK");
  ASSERT_EQ(env.launcher->starts.size(), 1u);
  EXPECT_EQ(env.launcher->starts[0].program_bytes, env.base_body);
  EXPECT_EQ(env.launcher->starts[0].args.size(), 4u);
  auto pending = updates::read_pending_update(env.updates_dir());
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->phase, update::UpdatePhase::Base);
  // Stops the test before the optional path is dereferenced on the next line.
  ASSERT_TRUE(pending->follow_patch);
  // The follow-up patch is already on disk when the base install starts, with the bytes the
  // manifest describes.
  EXPECT_EQ(read_file(*pending->follow_patch), env.patch_body);
  EXPECT_EQ(feeds().size(), 1u) << "every attempt writes a feed file";
}

TEST_F(InstallTest, ARefusedStartRemovesThePendingRecordAndCanBeRetried) {
  auto context = prepared(env.claims());
  env.launcher->accept = false;
  EXPECT_EQ(install_error(context), "UPDATE_INSTALL_CANCELLED");
  // A record left behind after a refusal would make the next start settle an update that did not
  // begin.
  EXPECT_FALSE(exists_nofollow((env.updates_dir() / "pending-update.dpapi").string()));
  EXPECT_EQ(feeds().size(), 1u);
  EXPECT_TRUE(env.exits.empty());
  env.launcher->accept = true;
  // The same context is used without a new check or download, so the refusal must have left the
  // prepared update usable.
  EXPECT_EQ(install_error(context), "OK");
  // The recording launcher counts the refused attempt too. The second feed file shows that a retry
  // does not reuse the name of the first.
  EXPECT_EQ(env.launcher->starts.size(), 2u);
  EXPECT_EQ(feeds().size(), 2u);
  EXPECT_TRUE(exists_nofollow((env.updates_dir() / "pending-update.dpapi").string()));
}

TEST_F(InstallTest, AChangedMissingOrOutsideExecutableIsNotStarted) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&, UpdateEnv&)> change;
    std::string expected;
  };
  // The first two cases leave a regular file with wrong contents and fail the checksum. The last
  // two leave no regular file at the prepared path and ask for a new check instead.
  const std::vector<Case> cases = {
      {"same size, other bytes",
       [](const fs::path& f, UpdateEnv& e) {
         std::string body = e.patch_body;
         // Flipping a bit keeps the length, so a comparison of sizes alone would not notice this
         // change.
         body[100] ^= 1;
         write_file(f.string(), body);
       },
       "UPDATE_CHECKSUM_FAILED"},
      {"one byte longer",
       [](const fs::path& f, UpdateEnv& e) { write_file(f.string(), e.patch_body + "x"); },
       "UPDATE_CHECKSUM_FAILED"},
      {"deleted", [](const fs::path& f, UpdateEnv&) { fs::remove(f); }, "UPDATE_CHECK_REQUIRED"},
      {"a link to a file elsewhere",
       [](const fs::path& f, UpdateEnv& e) {
         // The link leads to the right bytes, so it must be refused for being a link out of the
         // folder and not for its contents.
         const std::string outside = e.scratch() / "outside.exe";
         write_file(outside, e.patch_body);
         fs::remove(f);
         fs::create_symlink(outside, f);
       },
       "UPDATE_CHECK_REQUIRED"},
  };
  for (const Case& c : cases) {
    // A separate environment per case keeps the damage, downloads and launcher records of one case
    // out of the next.
    UpdateEnv e;
    e.serve_manifest(e.sign(e.claims()));
    auto context = e.context();
    ASSERT_TRUE(updates::check_for_updates_job(context));
    SyncRecordingApp a;
    ASSERT_TRUE(updates::prepare_update_download(context, a, false, false));
    // The change falls between the download, which has verified the file, and the install, which
    // has to look again.
    c.change(context.state->prepared->file, e);
    auto result = install_app_update_job(context, a);
    EXPECT_EQ(result ? "OK" : result.error(), c.expected) << c.name;
    EXPECT_TRUE(e.launcher->starts.empty()) << c.name;
    EXPECT_FALSE(exists_nofollow((e.updates_dir() / "pending-update.dpapi").string())) << c.name;
    for (const auto& entry : fs::directory_iterator(e.updates_dir())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with("launch-")) << c.name << ": copy left behind";
    }
  }
}

TEST_F(InstallTest, NothingPreparedOrAnOlderReleaseIsRefused) {
  EXPECT_EQ(install_error(env.context()), "UPDATE_CHECK_REQUIRED");
  // Prepared as a repair of the running 1.0.5, then installed by a program that is already newer.
  env.serve_manifest(env.sign(env.claims("1.0.5", false)));
  auto context = env.context("1.0.5");
  ASSERT_TRUE(updates::check_for_updates_job(context));
  ASSERT_TRUE(updates::prepare_update_download(context, app, true, true));
  // A new context still finds the update prepared through the other one, so contexts of one
  // environment share their state. 1.0.5 is older than 1.0.6 and is rejected; the next line
  // succeeds, so the rejection does not discard the prepared file.
  EXPECT_EQ(install_error(env.context("1.0.6")), "UPDATE_ROLLBACK_REJECTED");
  EXPECT_EQ(install_error(env.context("1.0.5")), "OK") << "the running version itself may be installed";
}

TEST_F(InstallTest, APatchWhoseBaseChangedSinceTheDownloadBecomesAFullUpdate) {
  auto context = prepared(env.claims());
  // This is one of the base files the patch needs unchanged, and it is altered after the download
  // accepted it.
  write_file(env.install().file("java/bin/java"), "java runtime for tesTS");
  ASSERT_EQ(install_error(context), "OK");
  // The first route comes from the download and the second from inside the install, which fetches
  // the full executable without a new request.
  EXPECT_EQ(app.routes(), std::vector<std::string>({"patch", "fullUpdate"}));
  ASSERT_EQ(env.launcher->starts.size(), 1u);
  EXPECT_EQ(env.launcher->starts[0].program_bytes, env.full_body);
  EXPECT_EQ(env.launcher->starts[0].args.size(), 4u) << "no feed for a full install";
  EXPECT_EQ(updates::read_pending_update(env.updates_dir())->phase, update::UpdatePhase::Full);
  // The prepared entry is replaced as well, so a later install would start from the full
  // executable and not from the unusable patch.
  EXPECT_EQ(context.state->prepared->phase, update::UpdatePhase::Full);
}

TEST_F(InstallTest, ASecondInstallWhileOneRunsIsBusy) {
  auto context = prepared(env.claims());
  std::string inner;
  // The launcher calls this while the outer install is still running on the same thread. The inner
  // call therefore has to be turned away at once; waiting for the outer one would deadlock.
  env.launcher->on_start = [&](const RecordingLauncher::Start&) { inner = install_error(context); };
  ASSERT_EQ(install_error(context), "OK");
  EXPECT_EQ(inner, "UPDATE_BUSY");
}

// The hand-over through the update helper with a stand-in for pkexec at the approval prompt. The
// update executables are small scripts that start with "MZ", which the stand-in lets run the way
// a handler for Windows programs would; each one writes a marker file when it runs.
class HandOverTest : public ::testing::Test {
 protected:
  // An executable of `size` bytes that writes `word`, its own path and its arguments to `marker`.
  static std::string payload(const std::string& marker, const std::string& word, std::size_t size) {
    // "MZ=1" is a plain shell assignment, so the file has the expected first bytes and still runs
    // as a script. The lines go to a temporary name that is then moved, so a marker that exists is
    // complete. The final "#" turns the padding into a comment.
    std::string body = "MZ=1\nprintf '%s\\n' " + word + " \"$0\" \"$@\" > '" + marker + ".tmp' && mv '" + marker +
                       ".tmp' '" + marker + "'\nexit 0\n#";
    // Cuts as well as pads, so `size` must be larger than the script text. Both payloads below use
    // 9,000 bytes, which leaves the digest as the only way to tell them apart.
    body.resize(size, 'x');
    return body;
  }
};

TEST_F(HandOverTest, OnlyTheVerifiedBytesRunAndOnlyWithApproval) {
  struct Case {
    const char* name;
    std::vector<std::string> answer;  // the stand-in's arguments before the helper's
    std::string expected;
    bool verified_runs;
  };
  // The update executable runs detached from the install; once everything the install started has
  // ended, its marker tells whether it ran.
  OrphanReaper reaper;
  // Without a working reaper the test could not wait for detached processes, and a missing marker
  // would prove nothing.
  ASSERT_TRUE(reaper.active());
  ScratchDir markers;
  const std::string verified_marker = markers / "verified";
  const std::string swapped_marker = markers / "swapped";
  const std::string swapped_file = markers / "swapped.exe";
  const std::vector<Case> cases = {
      {"granted", {"grant"}, "OK", true},
      {"swapped while the prompt is open", {"swap", swapped_file}, "UPDATE_INSTALL_CANCELLED", false},
      {"refused", {"refuse"}, "UPDATE_INSTALL_CANCELLED", false},
      {"authentication failed", {"fail"}, "UPDATE_INSTALL_CANCELLED", false},
  };
  for (const Case& c : cases) {
    // An earlier case may have left this marker. The swapped one is not cleared, so a run of the
    // swapped file in any case stays visible.
    fs::remove(verified_marker);
    UpdateEnv env;
    // Set before the claims are built, so that the manifest carries the size and digest of this
    // script.
    env.patch_body = payload(verified_marker, "verified", 9'000);
    write_file(swapped_file, payload(swapped_marker, "swapped", 9'000));
    env.serve_manifest(env.sign(env.claims()));
    auto context = env.context();
    ASSERT_TRUE(updates::check_for_updates_job(context));
    SyncRecordingApp app;
    auto prepared_path = updates::prepare_update_download(context, app, false, false);
    ASSERT_TRUE(prepared_path) << prepared_path.error();
    std::vector<std::string> elevation{ZARVO_TEST_ELEVATION};
    elevation.insert(elevation.end(), c.answer.begin(), c.answer.end());
    context.launcher = platform::helper_elevated_launcher(elevation, ZARVO_UPDATE_HELPER);

    auto result = install_app_update_job(context, app);
    EXPECT_EQ(result ? "OK" : result.error(), c.expected) << c.name;
    const bool recorded = exists_nofollow((env.updates_dir() / "pending-update.dpapi").string());
    EXPECT_EQ(recorded, c.verified_runs) << c.name << ": the record stays only for a started update";
    EXPECT_EQ(env.exits.size(), c.verified_runs ? 1u : 0u) << c.name;
    // Has to come before the marker checks: the update runs detached, so right after the install a
    // missing marker could just mean that it has not run yet.
    reaper.await_all();
    EXPECT_EQ(fs::exists(verified_marker), c.verified_runs) << c.name;
    EXPECT_FALSE(fs::exists(swapped_marker)) << c.name << ": the swapped file never runs";
    if (c.verified_runs) {
      // It ran from the helper's own copy, with the update executable's arguments.
      std::istringstream lines(read_file(verified_marker));
      std::vector<std::string> got;
      for (std::string line; std::getline(lines, line);) got.push_back(line);
      // Seven lines are the word, the script's own path and five arguments.
      ASSERT_EQ(got.size(), 7u);
      EXPECT_EQ(got[0], "verified");
      EXPECT_TRUE(got[1].starts_with("/var/tmp/zarvo-update-")) << got[1];
      EXPECT_EQ(std::vector<std::string>(got.begin() + 2, got.begin() + 6),
                std::vector<std::string>({"/P", "/R", "/UPDATE", "/ZARVOWAITPID=4242"}));
      // Only the start is compared because the rest of the feed file's name varies.
      EXPECT_TRUE(got[6].starts_with("/ZARVOFEED=" + env.updates_dir().string() + "/feed-")) << got[6];
    }
    if (c.answer[0] == "swap") {
      EXPECT_EQ(read_file(context.state->prepared->file.string()), read_file(swapped_file))
          << "the file was rewritten after the program had verified it";
    }
    // The swap case is left out because its prepared file no longer has the verified contents.
    if (!c.verified_runs && c.answer[0] != "swap") {
      // The prepared update stays: approved the next time, it runs.
      context.launcher = platform::helper_elevated_launcher({ZARVO_TEST_ELEVATION, "grant"}, ZARVO_UPDATE_HELPER);
      auto again = install_app_update_job(context, app);
      EXPECT_TRUE(again) << c.name << ": " << (again ? "" : again.error());
      reaper.await_all();
      EXPECT_TRUE(fs::exists(verified_marker)) << c.name;
    }
  }
}

TEST(ScheduleExitTest, EndsTheProgramWithCodeZeroHalfASecondLater) {
  // Records the exit code instead of ending the test process. The value is atomic because the exit
  // comes from another thread, and -1 means that no exit has been asked for.
  struct ExitApp : test_support::RecordingApp {
    std::atomic<int> code{-1};
    void exit(int c) override { code = c; }
  };
  static ExitApp app;  // outlives the detached exit thread
  // Read before the exit is scheduled, so the measured time cannot come out shorter than the real
  // delay.
  const auto started = std::chrono::steady_clock::now();
  updates::schedule_app_exit(app);
  EXPECT_EQ(app.code.load(), -1);
  // Gives up after 5 seconds, so a lost exit fails the test instead of hanging it.
  while (app.code.load() == -1 && std::chrono::steady_clock::now() - started < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(app.code.load(), 0);
  // Checks a lower bound only, since a busy machine may wake the exit thread late.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace zarvo::testing
