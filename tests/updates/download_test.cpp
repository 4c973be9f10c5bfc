// Downloads and routes: the route events, streaming with progress, the size, digest and "MZ"
// checks, the fall-back from a patch to the full package, the single-flight guard and the
// clean-up of downloads no record refers to.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <future>
#include <thread>

#include "tests/updates/support/update_env.h"
#include "src/updates/check_for_updates.h"
#include "src/updates/install_app_update.h"
#include "src/updates/resume_app_update.h"
#include "src/updates/pending_update.h"
#include "src/updates/prepare_update_download.h"
#include "src/updates/update_download.h"

namespace zarvo::testing {
namespace {

namespace fs = std::filesystem;
using updates::prepare_update_download;

// Names of files and folders directly in the folder, sorted because directory iteration has no
// fixed order. A missing folder gives an empty list through the error code, so tests can ask
// before anything was downloaded.
std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::size_t count_prefix(const fs::path& folder, const std::string& prefix) {
  std::size_t n = 0;
  // rfind with position 0 matches only at the start of the name; the comparison adds 1 or 0.
  for (const auto& name : files_in(folder)) n += name.rfind(prefix, 0) == 0;
  return n;
}

class DownloadTest : public ::testing::Test {
 protected:
  // Checks the manifest of `claims` for the running version, so the cache holds it.
  updates::UpdateContext checked(const nlohmann::ordered_json& claims, const std::string& running = "1.0.4",
                                 bool installed = true) {
    // The manifest must be served before the check runs, and the claims are signed as they stand
    // here, so a test has to finish editing them before it calls this. A failed check is recorded
    // but does not stop the test.
    env.serve_manifest(env.sign(claims));
    auto context = env.context(running, installed);
    auto status = updates::check_for_updates_job(context);
    EXPECT_TRUE(status) << status.error();
    return context;
  }
  // Turns the result into a string, "OK" or the error code, for tests that need no path. The
  // events still go to the fixture's app.
  std::string prepare_error(const updates::UpdateContext& context, bool repair = false, bool force = false) {
    auto result = prepare_update_download(context, app, repair, force);
    return result ? "OK" : result.error();
  }

  UpdateEnv env;
  SyncRecordingApp app;
};

TEST_F(DownloadTest, PatchRouteDownloadsThePatchOnly) {
  auto context = checked(env.claims());
  auto path = prepare_update_download(context, app, false, false);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(fs::path(path.value()).parent_path(), env.updates_dir());
  EXPECT_TRUE(fs::path(path.value()).filename().string().starts_with("ZarurOZI-patch-"));
  EXPECT_EQ(read_file(path.value()), env.patch_body);
  EXPECT_EQ(app.routes(), std::vector<std::string>({"patch"}));
  // The full package must not even be requested, which the resulting file alone would not show.
  EXPECT_EQ(env.server().count("/full.exe"), 0u);
  ASSERT_TRUE(context.state->prepared);
  EXPECT_EQ(context.state->prepared->phase, update::UpdatePhase::Patch);
  EXPECT_FALSE(context.state->prepared->follow_patch);
  EXPECT_EQ(count_prefix(env.updates_dir(), "download-"), 0u);
}

TEST_F(DownloadTest, FullRouteAnnouncesItsRouteTwice) {
  auto context = checked(env.claims("1.0.5", false));
  auto path = prepare_update_download(context, app, false, false);
  ASSERT_TRUE(path) << path.error();
  EXPECT_TRUE(fs::path(path.value()).filename().string().starts_with("ZarurOZI-full-"));
  EXPECT_EQ(read_file(path.value()), env.full_body);
  // The list keeps repeats, so one announcement too few or too many fails here.
  EXPECT_EQ(app.routes(), std::vector<std::string>({"fullUpdate", "fullUpdate"}));
}

TEST_F(DownloadTest, AnUnreachablePatchFallsBackToTheFullPackage) {
  auto claims = env.claims();
  claims["delivery"]["patch"]["url"] = env.server().url("/missing-patch.exe");
  auto context = checked(claims);
  auto path = prepare_update_download(context, app, false, false);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(read_file(path.value()), env.full_body);
  EXPECT_EQ(app.routes(), std::vector<std::string>({"patch", "fullUpdate"}));
  EXPECT_EQ(context.state->prepared->phase, update::UpdatePhase::Full);
  // Exactly one finished file: the failed patch attempt has left none of its own beside the full
  // package.
  EXPECT_EQ(count_prefix(env.updates_dir(), "ZarurOZI-"), 1u);
}

TEST_F(DownloadTest, FullThenPatchDownloadsThePatchThenTheBase) {
  auto context = checked(env.claims(), "1.0.2");
  auto path = prepare_update_download(context, app, false, false);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(read_file(path.value()), env.base_body);
  ASSERT_TRUE(context.state->prepared->follow_patch);
  EXPECT_EQ(read_file(context.state->prepared->follow_patch->string()), env.patch_body);
  // The base is the phase to install first, with the patch kept in follow_patch for afterwards.
  // The download order is the reverse, as the request list shows; its entry 0 belongs to the
  // check.
  EXPECT_EQ(context.state->prepared->phase, update::UpdatePhase::Base);
  const auto requests = env.server().requests();
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[1].path, "/patch.exe");
  EXPECT_EQ(requests[2].path, "/base.exe");
}

TEST_F(DownloadTest, AFailedBaseDownloadRemovesThePatchAndIsTheAnswer) {
  auto claims = env.claims();
  // Only the base gets a digest its body does not have. The patch comes first and succeeds, so
  // there is a finished patch file to remove when the base fails.
  claims["delivery"]["baseFull"]["package"]["sha256"] = std::string(64, '0');
  auto context = checked(claims, "1.0.2");
  EXPECT_EQ(prepare_error(context), "UPDATE_CHECKSUM_FAILED");
  EXPECT_EQ(count_prefix(env.updates_dir(), "ZarurOZI-"), 0u);
  EXPECT_EQ(count_prefix(env.updates_dir(), "download-"), 0u);
  EXPECT_FALSE(context.state->prepared);
  EXPECT_EQ(env.server().count("/full.exe"), 0u) << "no fall-back after the base";
}

TEST_F(DownloadTest, BodiesThatDoNotMatchTheirPackageAreRefusedAndLeaveNothing) {
  struct Case {
    const char* name;
    std::function<void(UpdateEnv&, nlohmann::ordered_json&)> edit;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"one byte too many",
       [](UpdateEnv& e, nlohmann::ordered_json&) {
         // The manifest still states the original size and digest; only the body on the server
         // changes.
         e.server().route("/full.exe", Reply{200, e.full_body + "x"});
       },
       "UPDATE_CHECKSUM_FAILED"},
      {"one byte short",
       [](UpdateEnv& e, nlohmann::ordered_json&) {
         e.server().route("/full.exe", Reply{200, e.full_body.substr(1)});
       },
       "UPDATE_CHECKSUM_FAILED"},
      {"other digest",
       [](UpdateEnv&, nlohmann::ordered_json& c) { c["package"]["sha256"] = std::string(64, 'e'); },
       "UPDATE_CHECKSUM_FAILED"},
      {"not an executable",
       [](UpdateEnv& e, nlohmann::ordered_json& c) {
         std::string body = e.full_body;
         body[0] = 'Z';
         // The package entry is made anew from the altered body, so size and digest agree with it
         // and the check for the leading "MZ" is the one left to refuse it.
         c["package"] = e.serve_package("/full.exe", body);
       },
       "UPDATE_CHECKSUM_FAILED"},
      {"dropped part-way",
       [](UpdateEnv& e, nlohmann::ordered_json&) {
         Reply r{200, e.full_body};
         // The connection breaks after 30,000 bytes. This is reported as a connection error,
         // unlike the complete but short body above, which is a checksum failure.
         r.drop_after = 30'000;
         e.server().route("/full.exe", r);
       },
       "UPDATE_CONNECTION_ERROR"},
      {"not found", [](UpdateEnv& e, nlohmann::ordered_json&) { e.server().route("/full.exe", Reply{404, "x"}); },
       "UPDATE_CONNECTION_ERROR"},
      {"redirect to plain http",
       [](UpdateEnv& e, nlohmann::ordered_json&) {
         Reply r{302, ""};
         r.location = "http://127.0.0.1:" + std::to_string(e.server().port()) + "/full.exe";
         e.server().route("/full.exe", r);
       },
       "UPDATE_CONNECTION_ERROR"},
      {"digest in capitals",
       [](UpdateEnv&, nlohmann::ordered_json& c) {
         std::string digest = c["package"]["sha256"];
         for (char& ch : digest) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
         // The same digest in capital letters is expected to pass, so the comparison must ignore
         // case.
         c["package"]["sha256"] = digest;
       },
       "OK"},
      {"chunked body", [](UpdateEnv& e, nlohmann::ordered_json&) {
         // A chunked answer carries no Content-Length, so the download has to manage without a
         // length announced by the server.
         e.server().route("/full.exe", Reply{200, e.full_body, Reply::Framing::Chunked});
       },
       "OK"},
  };
  for (const Case& c : cases) {
    UpdateEnv e;
    auto claims = e.claims("1.0.5", false);
    // The edit comes before the signing, so changed claims reach the client under a valid
    // signature and the refusal comes from the download and not from the check.
    c.edit(e, claims);
    e.serve_manifest(e.sign(claims));
    auto context = e.context();
    ASSERT_TRUE(updates::check_for_updates_job(context)) << c.name;
    SyncRecordingApp a;
    auto result = prepare_update_download(context, a, false, false);
    EXPECT_EQ(result ? "OK" : result.error(), c.expected) << c.name;
    EXPECT_EQ(count_prefix(e.updates_dir(), "download-"), 0u) << c.name;
    EXPECT_EQ(count_prefix(e.updates_dir(), "ZarurOZI-"), c.expected == "OK" ? 1u : 0u) << c.name;
  }
}

TEST_F(DownloadTest, ALongerBodyIsStoppedWhenItsSurplusArrives) {
  // The surplus comes long before the body's end (sent slowly, it would take over ten seconds),
  // which the client never waits for: it goes away, and the server's answer breaks off.
  auto claims = env.claims("1.0.5", false);
  const std::size_t surplus = 4'000'000;
  Reply r{200, env.full_body + std::string(surplus, 'x')};
  // The surplus alone is about 488 pieces of 8,192 bytes, and at 20 milliseconds each that takes
  // nearly ten seconds to send.
  r.piece = 8'192;
  r.pause = std::chrono::milliseconds(20);
  env.server().route("/full.exe", r);
  auto context = checked(claims);
  EXPECT_EQ(prepare_error(context), "UPDATE_CHECKSUM_FAILED");
  const auto answer = env.server().wait_answered("/full.exe", std::chrono::seconds(120));
  ASSERT_TRUE(answer) << "the server's answer never ended";
  EXPECT_FALSE(answer->complete) << "the client read the whole body";
  // The server may have sent more than the client read, since sockets buffer data. Half of the
  // surplus, two million bytes, is allowed for that.
  EXPECT_LT(answer->body_bytes, env.full_body.size() + surplus / 2);
}

TEST_F(DownloadTest, ProgressIsReportedAtMostEveryIntervalWithTheCurrentPackagesTotal) {
  auto context = checked(env.claims(), "1.0.2");
  context.progress_interval = std::chrono::milliseconds(30);
  for (const char* path : {"/patch.exe", "/base.exe"}) {
    Reply r{200, std::string(path) == "/patch.exe" ? env.patch_body : env.base_body};
    // Pieces of 1,000 bytes every 10 milliseconds make each download last over several intervals
    // of 30 milliseconds, so that reports are due at all.
    r.piece = 1'000;
    r.pause = std::chrono::milliseconds(10);
    env.server().route(path, r);
  }
  ASSERT_EQ(prepare_error(context), "OK");
  const auto progress = app.payloads("app-update-progress");
  ASSERT_GE(progress.size(), 4u);
  std::uint64_t last_done = 0;
  // Starting with the patch's size requires the first report to be about the patch; a first report
  // with another total would count as the change to the base. This works only while patch and base
  // differ in size.
  std::uint64_t last_total = env.patch_body.size();
  bool saw_base = false;
  for (const auto& p : progress) {
    const std::uint64_t done = p["done"], total = p["total"];
    ASSERT_LE(done, total);
    if (total != last_total) {
      // The patch comes first; then the base, counted on its own.
      EXPECT_EQ(total, env.base_body.size());
      EXPECT_FALSE(saw_base);
      saw_base = true;
    } else {
      // Strictly growing within one download. As last_done starts at 0, a first report of zero
      // bytes would fail too.
      EXPECT_GT(done, last_done);
    }
    last_done = done;
    last_total = total;
  }
  EXPECT_TRUE(saw_base);
  // Consecutive reports of one download lie more than the interval apart.
  std::optional<std::chrono::steady_clock::time_point> previous;
  std::uint64_t previous_total = 0;
  for (std::size_t i = 0; i < app.emitted.size(); ++i) {
    if (app.emitted[i].event != "app-update-progress") continue;
    const std::uint64_t total = app.emitted[i].payload["total"];
    // Reports with different totals belong to different downloads, so the last one of the patch
    // and the first one of the base are not compared.
    if (previous && total == previous_total) {
      // Two milliseconds less than the interval, as the times are taken when the events are
      // recorded and not when they are sent.
      EXPECT_GE(app.times[i] - *previous, std::chrono::milliseconds(28));
    }
    previous = app.times[i];
    previous_total = total;
  }
}

TEST_F(DownloadTest, AQuickDownloadSendsNoProgress) {
  auto context = checked(env.claims());
  ASSERT_EQ(prepare_error(context), "OK");
  EXPECT_TRUE(app.payloads("app-update-progress").empty());
}

TEST_F(DownloadTest, VersionWindowAndCacheDecideBeforeAnythingIsDownloaded) {
  auto unchecked = env.context();
  EXPECT_EQ(prepare_error(unchecked), "UPDATE_CHECK_REQUIRED");
  auto same = checked(env.claims("1.0.4", false));
  EXPECT_EQ(prepare_error(same), "UPDATE_NOT_NEWER");
  // The arguments are repair and force. Repair lifts the refusal of an equal version, but not that
  // of a lower one, as the second half of the test shows.
  EXPECT_EQ(prepare_error(same, true, true), "OK") << "a repair downloads the running version again";
  EXPECT_EQ(app.routes().back(), "fullUpdate");

  UpdateEnv other;
  other.serve_manifest(other.sign(other.claims("1.0.3", false)));
  auto lower = other.context("1.0.4");
  ASSERT_TRUE(updates::check_for_updates_job(lower));
  SyncRecordingApp a;
  auto result = prepare_update_download(lower, a, true, true);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "UPDATE_NOT_NEWER");
  // No route event either: the version is refused before a route is announced.
  EXPECT_TRUE(a.emitted.empty());
}

TEST_F(DownloadTest, ForceFullAndToolsThatNeedTheInstallerTakeTheFullPackage) {
  auto forced = checked(env.claims());
  auto path = prepare_update_download(forced, app, false, true);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(read_file(path.value()), env.full_body);

  // A Java runtime that is listed but missing from the program folder needs the installer.
  UpdateEnv e;
  e.set_tool_list("java", {{"bin/java", 3, std::string(64, 'a')}});
  e.serve_manifest(e.sign(e.claims()));
  auto context = e.context();
  ASSERT_TRUE(updates::check_for_updates_job(context));
  SyncRecordingApp a;
  auto full = prepare_update_download(context, a, false, false);
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(read_file(full.value()), e.full_body);
  // The tool check reported progress, so the route was chosen after the tools had been looked at.
  EXPECT_FALSE(a.payloads("tool-integrity-progress").empty());
}

TEST_F(DownloadTest, UpdateOperationsWhileOneDownloadsAreBusyAtOnceButTheCheckRuns) {
  auto context = checked(env.claims("1.0.5", false));
  // The body is held back until the checks below have run: the first download goes on meanwhile.
  Reply held{200, env.full_body};
  held.hold = std::chrono::seconds(60);
  env.server().route("/full.exe", held);
  // The lambda uses the fixture's app on another thread, so the calls below get a recording app of
  // their own.
  auto first = std::async(std::launch::async, [&] { return prepare_error(context); });
  struct LetGo {
    HttpsServer& server;
    ~LetGo() { server.release(); }  // also when a check below ends the test early
  } let_go{env.server()};
  while (env.server().count("/full.exe") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  SyncRecordingApp other;
  auto second = prepare_update_download(context, other, false, false);
  // Answered while the first download is still held back: the second did not wait for it.
  EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "UPDATE_BUSY");
  // Install and resume share the guard; the check does not take it.
  EXPECT_EQ(updates::install_app_update_job(context, other).error(), "UPDATE_BUSY");
  EXPECT_EQ(updates::resume_app_update_job(context, other).error(), "UPDATE_BUSY");
  EXPECT_TRUE(updates::check_for_updates_job(context));
  env.server().release();
  EXPECT_EQ(first.get(), "OK");
}

TEST_F(DownloadTest, ThePreparationRemovesDownloadsNoRecordRefersTo) {
  auto context = checked(env.claims("1.0.5", false));
  ASSERT_EQ(prepare_error(context), "OK");
  // The file that the state of this run names as prepared; the next preparation has to spare it
  // although the pending record written below does not mention it.
  const fs::path kept_slot = context.state->prepared->file;
  // Left-overs of earlier runs, a follow patch the pending record still names, and a feed file.
  const fs::path folder = env.updates_dir();
  write_file((folder / "download-0000.part").string(), "partial");
  write_file((folder / "ZarurOZI-full-old.exe").string(), "MZold");
  write_file((folder / "ZarurOZI-patch-followed.exe").string(), "MZfollow");
  // A folder with a file in it, so the clean-up has to remove whole trees and not just single
  // files.
  write_file((folder / "launch-old/ZarurOZI-full-old.exe").string(), "MZcopy");
  write_file((folder / "feed-1.jwt").string(), "token");
  ASSERT_TRUE(updates::write_pending_update(
      folder, {"token", update::UpdatePhase::Base, (folder / "ZarurOZI-patch-followed.exe").string()}));

  auto next = prepare_update_download(context, app, false, false);
  ASSERT_TRUE(next) << next.error();
  const auto names = files_in(folder);
  auto has = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); };
  EXPECT_FALSE(has("download-0000.part"));
  EXPECT_FALSE(has("ZarurOZI-full-old.exe"));
  EXPECT_FALSE(has("launch-old"));
  EXPECT_TRUE(has("ZarurOZI-patch-followed.exe"));
  EXPECT_TRUE(has("feed-1.jwt"));
  EXPECT_TRUE(has(kept_slot.filename().string())) << "the prepared update of this run stays";
  EXPECT_TRUE(has(fs::path(next.value()).filename().string()));

  // A pending record that cannot be read keeps everything.
  write_file((folder / "pending-update.dpapi").string(), "damaged");
  write_file((folder / "ZarurOZI-full-old.exe").string(), "MZold");
  ASSERT_EQ(prepare_error(context), "OK");
  // With an unreadable record nobody can tell which file it names, so the same old package that
  // was removed above now stays, and the preparation still succeeds.
  EXPECT_TRUE(exists_nofollow((folder / "ZarurOZI-full-old.exe").string()));
}

}  // namespace
}  // namespace zarvo::testing
