// Settling a pending update at the next start, deferral, the pending-record query and the repair
// of the program's own files.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "src/lib/storage.h"
#include "src/updates/check_for_updates.h"
#include "src/updates/install_app_update.h"
#include "src/updates/pending_update.h"
#include "src/updates/prepare_update_download.h"
#include "src/updates/resume_app_update.h"
#include "src/updates/update_commands.h"
#include "tests/updates/support/update_env.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;
using update::UpdatePhase;
using updates::resume_app_update_job;

// gtest builds this fixture anew for each test, so `env` starts fresh, while within a test it
// carries one run's hand-over into the next. `app` records only what the test's own calls emit,
// since handed_over() uses a recorder of its own.
class ResumeTest : public ::testing::Test {
 protected:
  // Runs check, download and install for `running`, then starts a new run of the program.
  void handed_over(const nlohmann::ordered_json& claims, const std::string& running) {
    env.serve_manifest(env.sign(claims));
    auto context = env.context(running);
    // The order is fixed: the download works from the manifest the check cached, and the install
    // from the file the download prepared.
    ASSERT_TRUE(updates::check_for_updates_job(context));
    SyncRecordingApp a;
    ASSERT_TRUE(updates::prepare_update_download(context, a, false, false));
    ASSERT_TRUE(updates::install_app_update_job(context, a));
    env.new_run();
  }
  std::string resume_error(const updates::UpdateContext& context) {
    auto result = resume_app_update_job(context, app);
    return result ? "OK" : result.error();
  }
  bool pending_exists() { return exists_nofollow((env.updates_dir() / "pending-update.dpapi").string()); }
  void make_transaction_dir() { fs::create_directories(env.install().file(".zarvo-patch-transaction")); }

  UpdateEnv env;
  SyncRecordingApp app;
};

TEST_F(ResumeTest, NothingPendingAnswersNothingToResume) {
  auto result = resume_app_update_job(env.context(), app);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->dump(), R"({"prepared":false,"notice":"","update":null})");
  EXPECT_FALSE(env.context().state->manifest_cache);
}

TEST_F(ResumeTest, ACompletedUpdateIsReportedAndItsRecordRemoved) {
  // 1.0.4 handed the update over and 1.0.5 runs now, so the target version was reached and resume
  // only has to report it and drop the record.
  handed_over(env.claims(), "1.0.4");
  auto result = resume_app_update_job(env.context("1.0.5"), app);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ((*result)["prepared"], false);
  EXPECT_EQ((*result)["notice"], "Update completed.");
  EXPECT_EQ((*result)["update"]["updateMode"], "fullUpdate");
  EXPECT_EQ((*result)["update"]["available"], false);
  EXPECT_FALSE(pending_exists());
  EXPECT_TRUE(app.emitted.empty());
  EXPECT_FALSE(env.context().state->manifest_cache);
}

// Each row plays two runs: `before` checks, downloads and installs, then `after` resumes. From
// 1.0.4 the update is normally one patch, and a patch that failed is replaced by the full package.
// From 1.0.2 the base 1.0.4 is installed first and the patch follows: with 1.0.4 running and
// everything intact, resume prepares the patch, emits the route "patch" and keeps the record. A
// full or base install that did not get there is answered with an error, and nothing is prepared.
TEST_F(ResumeTest, UnfinishedUpdatesTakeTheirNextStep) {
  struct Case {
    const char* name;
    std::string before;             // version that handed over
    std::string after;              // version running afterwards
    bool transaction;               // the patcher left its transaction folder
    std::function<void(UpdateEnv&)> change;  // applied between the runs (before the check when
                                             // `change_first`)
    bool change_first;
    std::string expected;           // "OK" or an error code
    std::string notice;
    std::vector<std::string> routes;
    bool pending_after;
    std::string prepared_body;      // of the prepared executable ("" for none)
  };
  const auto patch = [](UpdateEnv& e) { return e.patch_body; };
  const auto full = [](UpdateEnv& e) { return e.full_body; };
  const std::vector<Case> cases = {
      {"patch did not apply", "1.0.4", "1.0.4", false, nullptr, false, "OK", updates::kNoticeFullInstead,
       {"fullUpdate", "fullUpdate"}, true, "full"},
      {"patch stopped part-way at the new version", "1.0.4", "1.0.5", true, nullptr, false, "OK",
       updates::kNoticeFullInstead, {"fullUpdate", "fullUpdate"}, true, "full"},
      {"full install did not finish", "1.0.4", "1.0.4", false,
       [](UpdateEnv& e) { write_file(e.install().file("java/bin/java"), "java runtime for tesTS"); }, true,
       "UPDATE_FULL_RETRY_REQUIRED", "", {}, false, ""},
      {"base installed, patch follows", "1.0.2", "1.0.4", false, nullptr, false, "OK", updates::kNoticeContinuePatch,
       {"patch"}, true, "patch"},
      {"base installed, patch deleted", "1.0.2", "1.0.4", false,
       [](UpdateEnv& e) {
         // Only the patch is taken away and the record stays, so resume has to find out that the
         // file it would continue with is gone.
         for (const auto& f : fs::directory_iterator(e.updates_dir())) {
           if (f.path().filename().string().starts_with("ZarurOZI-patch-")) fs::remove(f.path());
         }
       },
       false, "OK", updates::kNoticeFullInstead, {"fullUpdate", "fullUpdate"}, true, "full"},
      {"base installed, base files changed", "1.0.2", "1.0.4", false,
       [](UpdateEnv& e) { write_file(e.install().file("java/bin/java"), "java runtime for tesTS"); }, false, "OK",
       updates::kNoticeFullInstead, {"fullUpdate", "fullUpdate"}, true, "full"},
      {"base install did not reach the base", "1.0.2", "1.0.2", false, nullptr, false,
       "UPDATE_BASE_INSTALL_INCOMPLETE",
       "", {}, false, ""},
      {"base install with a transaction at the new version", "1.0.2", "1.0.5", true, nullptr, false,
       "UPDATE_BASE_INSTALL_INCOMPLETE", "", {}, false, ""},
  };
  for (const Case& c : cases) {
    UpdateEnv e;
    // Damage done before the check changes what the check chooses: with a changed java file 1.0.4
    // gets the full installer at once, so its failure answers UPDATE_FULL_RETRY_REQUIRED, where a
    // failed patch would fall back to the full package.
    if (c.change && c.change_first) c.change(e);
    e.serve_manifest(e.sign(e.claims()));
    {
      auto context = e.context(c.before);
      ASSERT_TRUE(updates::check_for_updates_job(context)) << c.name;
      SyncRecordingApp a;
      ASSERT_TRUE(updates::prepare_update_download(context, a, false, false)) << c.name;
      ASSERT_TRUE(updates::install_app_update_job(context, a)) << c.name;
    }
    e.new_run();
    if (c.change && !c.change_first) c.change(e);
    // With 1.0.5 running, this folder is what tells a patch that stopped part-way from a completed
    // update, so it is made after the hand-over and before the resume.
    if (c.transaction) fs::create_directories(e.install().file(".zarvo-patch-transaction"));
    auto context = e.context(c.after);
    SyncRecordingApp a;
    auto result = resume_app_update_job(context, a);
    EXPECT_EQ(result ? "OK" : result.error(), c.expected) << c.name;
    if (result) {
      EXPECT_EQ((*result)["prepared"], true) << c.name;
      EXPECT_EQ((*result)["notice"], c.notice) << c.name;
      EXPECT_EQ((*result)["update"]["updateMode"], c.prepared_body == "patch" ? "patch" : "fullUpdate") << c.name;
      ASSERT_TRUE(context.state->prepared) << c.name;
      EXPECT_EQ(read_file(context.state->prepared->file.string()), c.prepared_body == "patch" ? patch(e) : full(e))
          << c.name;
    }
    EXPECT_EQ(a.routes(), c.routes) << c.name;
    // A prepared step still needs its record for the start after this one; an error removes it, so
    // the next start does not meet the same failure again.
    EXPECT_EQ(exists_nofollow((e.updates_dir() / "pending-update.dpapi").string()), c.pending_after) << c.name;
    // Unfinished updates leave the manifest in the cache, so a download needs no new check.
    EXPECT_TRUE(context.state->manifest_cache) << c.name;
  }
}

TEST_F(ResumeTest, APreparedNextStepIsInstalledWithItsPhase) {
  handed_over(env.claims(), "1.0.2");
  auto context = env.context("1.0.4");
  ASSERT_EQ(resume_error(context), "OK");
  ASSERT_TRUE(updates::install_app_update_job(context, app));
  // The first start is the base installer of the 1.0.2 run, the second the patch installed here.
  ASSERT_EQ(env.launcher->starts.size(), 2u);
  EXPECT_EQ(env.launcher->starts[1].program_bytes, env.patch_body);
  EXPECT_EQ(env.launcher->starts[1].args.size(), 5u) << "the follow patch gets the feed";
  // The record now names the patch phase, so the next start judges the patch and no longer the
  // base install.
  EXPECT_EQ(updates::read_pending_update(env.updates_dir())->phase, UpdatePhase::Patch);
}

// Each row leaves another kind of bad record. The query answers true for all of them because it
// does not look inside, while resume reads the record, answers the error and deletes it, so a bad
// record cannot fail every later start.
TEST_F(ResumeTest, ARecordThatCannotBeUsedIsDeleted) {
  struct Case {
    const char* name;
    std::function<void(UpdateEnv&)> damage;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"not protected", [](UpdateEnv& e) { write_file((e.updates_dir() / "pending-update.dpapi").string(), "{}"); },
       "PROTECTED_STORAGE_ERROR"},
      {"over 204,800 bytes",
       [](UpdateEnv& e) {
         // One byte over the limit. The text is not protected either, yet the answer is not the
         // storage error of the row above, so the size is checked before the content is
         // unprotected.
         write_file((e.updates_dir() / "pending-update.dpapi").string(), std::string(204'801, 'x'));
       },
       "UPDATE_MANIFEST_INVALID"},
      {"unknown phase",
       [](UpdateEnv& e) {
         ASSERT_TRUE(updates::write_pending_update(e.updates_dir(), {e.sign(e.claims()), UpdatePhase::Full, {}}));
         // Rewritten through the protected store with a phase text no reader accepts.
         auto bytes = zarvo::protect_user_data(std::vector<std::uint8_t>{
             '{', '"', 't', 'o', 'k', 'e', 'n', '"', ':', '"', 'x', '"', ',', '"', 'p', 'h', 'a', 's', 'e', '"',
             ':', '"', 'f', 'u', 'l', 'l', 'U', 'p', 'd', 'a', 't', 'e', '"', '}'});
         // The bytes are protected like a real record, because plain text would already end at
         // PROTECTED_STORAGE_ERROR and never reach the phase.
         write_file((e.updates_dir() / "pending-update.dpapi").string(), std::string(bytes.begin(), bytes.end()));
       },
       "UPDATE_MANIFEST_INVALID"},
      {"expired manifest",
       [](UpdateEnv& e) {
         auto claims = e.claims();
         // Expired by one second on the test's clock. The signature itself is made as usual, and
         // expiry is answered with the signature code.
         claims["exp"] = kTestNow - 1;
         ASSERT_TRUE(updates::write_pending_update(e.updates_dir(), {e.sign(claims), UpdatePhase::Patch, {}}));
       },
       "UPDATE_SIGNATURE_INVALID"},
  };
  for (const Case& c : cases) {
    UpdateEnv e;
    std::filesystem::create_directories(e.updates_dir());
    c.damage(e);
    auto context = e.context();
    auto has = updates::has_pending_app_update_job(context);
    ASSERT_TRUE(has);
    EXPECT_TRUE(has.value()) << c.name << ": the query does not read the record";
    SyncRecordingApp a;
    auto result = resume_app_update_job(context, a);
    EXPECT_EQ(result ? "OK" : result.error(), c.expected) << c.name;
    EXPECT_FALSE(updates::has_pending_app_update_job(context).value()) << c.name;
  }
}

TEST_F(ResumeTest, ResumeWhileAnotherUpdateOperationRunsIsBusyAndKeepsTheRecord) {
  handed_over(env.claims(), "1.0.4");
  auto context = env.context("1.0.4");
  // The guard lives to the end of the test, so the lock is held during the resume, which answers
  // busy instead of waiting.
  PoisonableMutex::Guard held;
  ASSERT_EQ(context.state->update_lock.try_take(held), PoisonableMutex::Take::Taken);
  EXPECT_EQ(resume_error(context), "UPDATE_BUSY");
  EXPECT_TRUE(pending_exists());
}

TEST_F(ResumeTest, AFailedFullDownloadLeavesNoRecordButTheManifestCached) {
  handed_over(env.claims(), "1.0.4");
  // The patch did not apply, so resume turns to the full package, and this route makes that
  // download fail.
  env.server().route("/full.exe", Reply{500, ""});
  auto context = env.context("1.0.4");
  EXPECT_EQ(resume_error(context), "UPDATE_CONNECTION_ERROR");
  EXPECT_FALSE(pending_exists());
  ASSERT_TRUE(context.state->manifest_cache);
  env.server().route("/full.exe", Reply{200, env.full_body});
  SyncRecordingApp a;
  EXPECT_TRUE(updates::prepare_update_download(context, a, false, false)) << "no new check needed";
}

TEST_F(ResumeTest, DeferralDeletesOnlyTheRecord) {
  handed_over(env.claims(), "1.0.4");
  auto context = env.context("1.0.4");
  ASSERT_TRUE(updates::has_pending_app_update_job(context).value());
  std::size_t files_before = 0;
  // The comparison adds 1 for each file other than the record. After the deferral every file is
  // counted, so the totals agree only when the record is gone and the number of the others is
  // unchanged: with one patch and the record, 1 before and 1 after.
  for (auto& f : fs::directory_iterator(env.updates_dir())) files_before += f.path().filename() != "pending-update.dpapi";
  ASSERT_TRUE(updates::defer_app_update_job(context));
  EXPECT_FALSE(updates::has_pending_app_update_job(context).value());
  std::size_t files_after = 0;
  for ([[maybe_unused]] auto& f : fs::directory_iterator(env.updates_dir())) ++files_after;
  EXPECT_EQ(files_after, files_before);
  EXPECT_TRUE(updates::defer_app_update_job(context)) << "a missing record is fine";
}

TEST_F(ResumeTest, WithoutAUsableDataFolderTheQueriesFail) {
  auto context = env.context();
  // An empty answer stands for a data folder that cannot be determined; the three calls must
  // report a storage error rather than nothing pending.
  context.data_dir = [] { return std::optional<fs::path>(); };
  EXPECT_EQ(updates::has_pending_app_update_job(context).error(), "UPDATE_STORAGE_ERROR");
  EXPECT_EQ(updates::defer_app_update_job(context).error(), "UPDATE_STORAGE_ERROR");
  EXPECT_EQ(resume_error(context), "UPDATE_STORAGE_ERROR");
}

TEST_F(ResumeTest, RepairUsesTheFullInstallerOnlyWhenAnInstallerToolIsDamaged) {
  // The manifest offers 1.0.4, the very version that runs, because a repair fetches the running
  // version's package again.
  env.serve_manifest(env.sign(env.claims("1.0.4", true, "1.0.3")));
  auto context = env.context("1.0.4");
  ASSERT_TRUE(updates::check_for_updates_job(context));
  auto not_needed = updates::repair_app_files_job(context, app);
  ASSERT_FALSE(not_needed);
  EXPECT_EQ(not_needed.error(), "UPDATE_REPAIR_NOT_NEEDED");

  // A damaged office tool alone is repaired through the component, not the installer.
  const std::string office = env.scratch() / "office";
  write_file(office + "/program/soffice.com", "changed");
  // "changed" has the 7 bytes the list asks for, so only the digest differs, and the damage shows
  // in the content, not in the size.
  env.set_tool_list("office", {{"program/soffice.com", 7, std::string(64, 'a')}});
  env.tools.office_component_folder = [office] { return std::optional<fs::path>(office); };
  // A new context needs no further check, since the manifest cached by the check above is kept in
  // state shared through `env`.
  EXPECT_EQ(updates::repair_app_files_job(env.context("1.0.4"), app).error(), "UPDATE_REPAIR_NOT_NEEDED");

  // This test writes no such library, and one damaged installer tool is enough to make the full
  // package due.
  env.set_tool_list("webview", {{"libs/a.so", 7, std::string(64, 'a')}});
  auto repaired = updates::repair_app_files_job(env.context("1.0.4"), app);
  ASSERT_TRUE(repaired) << repaired.error();
  EXPECT_EQ(read_file(repaired.value()), env.full_body) << "the running version again, as a full package";
}

}  // namespace
}  // namespace zarvo::testing
