// The update check: the manifest request over HTTPS (trusting only the test CA), the manifest's
// size and text rules, the verification codes, the sequence store and the status it answers.
#include <gtest/gtest.h>

#include "src/update_protocol/strict_json.h"
#include "src/updates/check_for_updates.h"
#include "src/updates/prepare_update_download.h"
#include "src/updates/update_store.h"
#include "tests/updates/support/update_env.h"

namespace zarvo::testing {
namespace {

using updates::check_for_updates_job;

// These tests run the whole update check against a local HTTPS server and look at what it answers
// and what it leaves behind. A test signs claims, serves the token at /latest.jwt, takes a context
// from UpdateEnv and runs the job; check_error reduces the result to "OK" or its code, so that
// tables can hold both. Two things outlast a check: the token cached in the context's state, which
// a download needs, and the sequence record on disk, which later checks are measured against.
// Order therefore matters where a test checks repeatedly in one environment, while tables with
// differing claims make a new environment for each row.
std::string check_error(const updates::UpdateContext& context) {
  auto result = check_for_updates_job(context);
  return result ? "OK" : result.error();
}

class CheckTest : public ::testing::Test {
 protected:
  // The test framework builds a new fixture for each test, so server routes and stored sequence do
  // not pass from one test to the next.
  UpdateEnv env;
};

TEST_F(CheckTest, AnswersTheStatusOfAPatchRouteAndCachesTheToken) {
  auto claims = env.claims();
  env.serve_manifest(env.sign(claims));
  auto context = env.context("1.0.4");
  auto status = check_for_updates_job(context);
  ASSERT_TRUE(status) << status.error();
  // Comparing the dumped text fixes the order of the members as well as their values.
  EXPECT_EQ(status->dump(),
            nlohmann::ordered_json({{"currentVersion", "1.0.4"},
                                    {"latestVersion", "1.0.5"},
                                    {"available", true},
                                    {"notes", "Fixes."},
                                    {"downloadBytes", env.patch_body.size()},
                                    {"updateMode", "patch"},
                                    {"baseVersion", "1.0.4"}})
                .dump());
  ASSERT_TRUE(context.state->manifest_cache.has_value());
  // Signing a second time gives the same text because RS256 signatures contain nothing random.
  EXPECT_EQ(*context.state->manifest_cache, env.sign(claims));  // trimmed of its trailing newline

  // The request carries nothing of the program's own beyond what the client always sends.
  const auto requests = env.server().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  // Any further header, a User-Agent for instance, fails here.
  for (const auto& [name, value] : requests[0].headers) {
    EXPECT_TRUE(name == "host" || name == "accept") << name << ": " << value;
  }
}

TEST_F(CheckTest, RouteAndDownloadSizeFollowTheInstallation) {
  struct Case {
    const char* name;
    std::string running;
    bool installed;
    bool damage_base_file;
    std::string mode;
    // A function because the sizes belong to the row's own environment, which does not exist until
    // the loop runs. Below the base version it adds two downloads, the base installer and the
    // patch.
    std::function<std::uint64_t(UpdateEnv&)> bytes;
    bool available;
  };
  const std::vector<Case> cases = {
      {"patch", "1.0.4", true, false, "patch", [](UpdateEnv& e) { return e.patch_body.size(); }, true},
      {"base files changed", "1.0.4", true, true, "fullUpdate", [](UpdateEnv& e) { return e.full_body.size(); }, true},
      {"no installation", "1.0.4", false, false, "fullUpdate", [](UpdateEnv& e) { return e.full_body.size(); }, true},
      {"below the base", "1.0.2", true, false, "fullThenPatch",
       [](UpdateEnv& e) { return e.base_body.size() + e.patch_body.size(); }, true},
      {"already latest", "1.0.5", true, false, "fullUpdate", [](UpdateEnv& e) { return e.full_body.size(); }, false},
      {"newer than latest", "1.1.0", true, false, "fullUpdate", [](UpdateEnv& e) { return e.full_body.size(); }, false},
  };
  for (const Case& c : cases) {
    UpdateEnv e;
    // The file no longer matches its hash in the manifest's baseFiles, so the patch route is ruled
    // out although the version fits.
    if (c.damage_base_file) write_file(e.install().file("java/bin/java"), "java runtime for tesTS");
    e.serve_manifest(e.sign(e.claims()));
    auto status = check_for_updates_job(e.context(c.running, c.installed));
    ASSERT_TRUE(status) << c.name << ": " << status.error();
    EXPECT_EQ((*status)["updateMode"], c.mode) << c.name;
    EXPECT_EQ((*status)["downloadBytes"], c.bytes(e)) << c.name;
    // Whether an update is available follows from the versions alone: the last two rows still
    // report a mode and a size with available false.
    EXPECT_EQ((*status)["available"], c.available) << c.name;
    // The base version is reported for every route, including a full update that does not use it.
    EXPECT_EQ((*status)["baseVersion"], "1.0.4") << c.name;
  }
}

TEST_F(CheckTest, AManifestWithoutDeliveryHasNoBaseVersion) {
  env.serve_manifest(env.sign(env.claims("1.0.5", false)));
  auto status = check_for_updates_job(env.context());
  ASSERT_TRUE(status) << status.error();
  EXPECT_TRUE((*status)["baseVersion"].is_null());
  EXPECT_EQ((*status)["updateMode"], "fullUpdate");
}

TEST_F(CheckTest, TransportFailuresAndServerAnswersGiveTheirCodes) {
  const std::string token = env.sign(env.claims());
  struct Case {
    const char* name;
    Reply reply;
    std::string expected;
  };
  Reply chunked{200, token, Reply::Framing::Chunked};
  chunked.piece = 100;
  Reply closed{200, token, Reply::Framing::Close};
  Reply dropped{200, token};
  // The connection breaks off half-way through the body. That has to be told apart from the row
  // above it, where closing is the proper end of a complete body.
  dropped.drop_after = token.size() / 2;
  Reply slow{200, token};
  // 64 bytes every 100 ms lets roughly 1,000 bytes through in the 1,500 ms set below, less than
  // the token needs. No single pause is long, so a limit on idle time would not catch it; the
  // total has to be limited.
  slow.piece = 64;
  slow.pause = std::chrono::milliseconds(100);
  Reply to_http{302, ""};
  to_http.location = "http://127.0.0.1:" + std::to_string(env.server().port()) + "/latest.jwt";
  const std::vector<Case> cases = {
      {"chunked body", chunked, "OK"},
      {"body ended by closing", closed, "OK"},
      {"not found", {404, "no"}, "UPDATE_CONNECTION_ERROR"},
      {"server error", {500, "no"}, "UPDATE_CONNECTION_ERROR"},
      {"dropped part-way", dropped, "UPDATE_CONNECTION_ERROR"},
      {"slower than the time limit", slow, "UPDATE_CONNECTION_ERROR"},
      {"redirect to plain http", to_http, "UPDATE_CONNECTION_ERROR"},
  };
  for (const Case& c : cases) {
    env.server().route("/latest.jwt", c.reply);
    auto context = env.context();
    context.check_https.total_timeout = std::chrono::milliseconds(1'500);
    EXPECT_EQ(check_error(context), c.expected) << c.name;
    // The token is cached exactly when the check succeeds, so a failure leaves nothing to download
    // from.
    EXPECT_EQ(context.state->manifest_cache.has_value(), c.expected == "OK") << c.name;
  }
}

TEST_F(CheckTest, FollowsFiveRedirectsButNotSix) {
  const std::string token = env.sign(env.claims());
  env.server().route("/hop6", Reply{200, token});
  // Hop i leads to hop i + 1 and hop6 holds the token, so the number of redirects depends only on
  // where /latest.jwt enters the chain.
  for (int i = 0; i < 6; ++i) {
    Reply hop{302, ""};
    hop.location = env.server().url("/hop" + std::to_string(i + 1));
    env.server().route("/hop" + std::to_string(i), hop);
  }
  auto context = env.context();
  Reply start{302, ""};
  start.location = env.server().url("/hop2");  // 5 redirects: latest -> hop2 -> ... -> hop6
  env.server().route("/latest.jwt", start);
  EXPECT_EQ(check_error(context), "OK");
  start.location = env.server().url("/hop1");  // 6 redirects
  env.server().route("/latest.jwt", start);
  EXPECT_EQ(check_error(context), "UPDATE_CONNECTION_ERROR");
}

TEST_F(CheckTest, TrustsOnlyTheConfiguredRoots) {
  // A server whose certificate comes from another CA is refused; so is the test server when the
  // client keeps the system's roots (the test CA is trusted only through the seam).
  HttpsServer rogue(env.pki().rogue_cert, env.pki().rogue_key);
  // The token itself is properly signed, so only the server's certificate can be the reason for
  // the refusal.
  rogue.route("/latest.jwt", Reply{200, env.sign(env.claims())});
  auto context = env.context();
  // This text has no environment, which would give UPDATE_MANIFEST_INVALID once a manifest was
  // read. The connection code shows that the check ended before that.
  context.protocol.update_config_text = "{\"manifestUrl\":\"" + rogue.url("/latest.jwt") + "\"}";
  EXPECT_EQ(check_error(context), "UPDATE_CONNECTION_ERROR");
  env.serve_manifest(env.sign(env.claims()));
  auto system_roots = env.context();
  system_roots.check_https.trust_file.reset();
  EXPECT_EQ(check_error(system_roots), "UPDATE_CONNECTION_ERROR");
}

TEST_F(CheckTest, ManifestSizeLimitIsExactAndTheTextIsTrimmed) {
  const std::string token = env.sign(env.claims());
  // Four characters in front, the token, and line feeds up to exactly 131,072 bytes (128 KiB).
  const std::string exact = " \t\r\n" + token + std::string(131'072 - token.size() - 4, '\n');
  ASSERT_EQ(exact.size(), 131'072u);
  env.server().route("/latest.jwt", Reply{200, exact, Reply::Framing::Chunked});
  EXPECT_EQ(check_error(env.context()), "OK");
  // The extra space would be trimmed away, so its refusal shows that the limit counts the bytes
  // received, before trimming. A chunked body does not announce its length, so the count has to be
  // kept while reading.
  env.server().route("/latest.jwt", Reply{200, exact + " ", Reply::Framing::Chunked});
  EXPECT_EQ(check_error(env.context()), "UPDATE_MANIFEST_INVALID");
  // 0xC3 opens a two-byte sequence that does not follow, so the body is not UTF-8 and is refused
  // as a whole.
  env.server().route("/latest.jwt", Reply{200, token + "\xC3"});
  EXPECT_EQ(check_error(env.context()), "UPDATE_MANIFEST_INVALID");
  env.server().route("/latest.jwt", Reply{200, token + "\xE3\x80\x80"});  // U+3000 is white space
  EXPECT_EQ(check_error(env.context()), "OK");
}

TEST_F(CheckTest, ManifestRulesGiveTheirCodes) {
  struct Case {
    const char* name;
    std::function<std::string(UpdateEnv&)> token;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"other signing key",
       [](UpdateEnv& e) { return sign_rs256(other_key(), token_header("zarvo-update+jwt"), e.claims().dump()); },
       "UPDATE_SIGNATURE_INVALID"},
      {"expired a second ago",
       [](UpdateEnv& e) {
         auto c = e.claims();
         // iat moves back too, so that it stays before exp and the expiry is the only thing wrong.
         c["iat"] = kTestNow - 100;
         c["exp"] = kTestNow - 1;
         return e.sign(c);
       },
       "UPDATE_SIGNATURE_INVALID"},
      {"expiring now",
       [](UpdateEnv& e) {
         auto c = e.claims();
         // One second later than the row above and a different code: the decoder lets exp equal to
         // now pass, and the manifest's own time window refuses it.
         c["exp"] = kTestNow;
         return e.sign(c);
       },
       "UPDATE_MANIFEST_INVALID"},
      {"package over http",
       [](UpdateEnv& e) {
         auto c = e.claims();
         c["package"]["url"] = "http://127.0.0.1/full.exe";
         return e.sign(c);
       },
       "UPDATE_URL_INVALID"},
  };
  for (const Case& c : cases) {
    // A new environment for each row keeps the stored sequence of one from affecting the next.
    UpdateEnv e;
    e.serve_manifest(c.token(e));
    EXPECT_EQ(check_error(e.context()), c.expected) << c.name;
  }
}

TEST_F(CheckTest, ConfigurationWithoutAddressOrWithABadOne) {
  auto context = env.context();
  // An empty address and a null one both mean that no service is set up, which is a different
  // answer from a malformed address or a value of the wrong type.
  context.protocol.update_config_text = "{\"manifestUrl\": \"\", \"environment\": \"development\"}";
  EXPECT_EQ(check_error(context), "UPDATE_SERVICE_NOT_CONFIGURED");
  context.protocol.update_config_text = "{\"manifestUrl\": null}";
  EXPECT_EQ(check_error(context), "UPDATE_SERVICE_NOT_CONFIGURED");
  context.protocol.update_config_text = "{\"manifestUrl\": \"http://127.0.0.1/latest.jwt\"}";
  EXPECT_EQ(check_error(context), "UPDATE_URL_INVALID");
  context.protocol.update_config_text = "{\"manifestUrl\": 5}";
  EXPECT_EQ(check_error(context), "UPDATE_CONFIG_INVALID");
  context.protocol.update_config_text = "{\"manifestUrl\": \"a\", \"manifestUrl\": \"b\"}";
  EXPECT_EQ(check_error(context), "UPDATE_CONFIG_INVALID");
  // All of these texts are judged before a request is made.
  EXPECT_TRUE(env.server().requests().empty());
}

TEST_F(CheckTest, SequenceStoreOnlyMovesForward) {
  auto context = env.context();
  auto claims = env.claims();
  claims["sequence"] = 10;
  env.serve_manifest(env.sign(claims));
  EXPECT_EQ(check_error(context), "OK");
  // An equal sequence is accepted as long as the claims are the same, so repeated checks of one
  // release keep working.
  EXPECT_EQ(check_error(context), "OK") << "the same manifest twice";
  // The stored record is protected, not readable JSON, and no temporary file is left.
  const std::string stored = read_file((env.updates_dir() / "sequence.dpapi").string());
  EXPECT_FALSE(update::parse_json_strict(stored).has_value());
  EXPECT_FALSE(exists_nofollow((env.updates_dir() / "sequence.new").string()));

  // Signed again with exactly the same claims: another token text, accepted.
  const std::string resigned = sign_rs256(maker_key(), token_header("zarvo-update+jwt"), claims.dump(2));
  env.serve_manifest(resigned);
  EXPECT_EQ(check_error(context), "OK");

  auto changed = claims;
  // Sequence 10 again with other content: a number that has been used stays bound to its claims.
  changed["notes"] = "Other notes.";
  env.serve_manifest(env.sign(changed));
  EXPECT_EQ(check_error(context), "UPDATE_ROLLBACK_REJECTED");
  auto older = claims;
  older["sequence"] = 9;
  env.serve_manifest(env.sign(older));
  EXPECT_EQ(check_error(context), "UPDATE_ROLLBACK_REJECTED");
  // The refusal also clears the token that the earlier successful checks had cached.
  EXPECT_FALSE(context.state->manifest_cache.has_value());
  EXPECT_EQ(read_file((env.updates_dir() / "sequence.dpapi").string()).size(), stored.size());

  auto newer = changed;
  // The same changed notes are accepted once the sequence rises to 11, and from then on the
  // original manifest with 10 is too old.
  newer["sequence"] = 11;
  env.serve_manifest(env.sign(newer));
  EXPECT_EQ(check_error(context), "OK");
  env.serve_manifest(env.sign(claims));
  EXPECT_EQ(check_error(context), "UPDATE_ROLLBACK_REJECTED") << "sequence 10 after 11";
}

TEST_F(CheckTest, SequenceZeroIsRefusedOnAnEmptyStoreAndADamagedStoreFailsEveryCheck) {
  auto claims = env.claims();
  // Even with nothing stored, the sequence has to be above 0, and the refused manifest must not
  // create the record.
  claims["sequence"] = 0;
  env.serve_manifest(env.sign(claims));
  EXPECT_EQ(check_error(env.context()), "UPDATE_ROLLBACK_REJECTED");
  EXPECT_FALSE(exists_nofollow((env.updates_dir() / "sequence.dpapi").string()));

  // Readable JSON in place of a protected record. The sequence of 50 below is well above the 5
  // written here, so the error shows that the file is neither read as plain text nor treated as an
  // empty store.
  write_file((env.updates_dir() / "sequence.dpapi").string(), "[5,\"abc\"]");
  claims["sequence"] = 50;
  env.serve_manifest(env.sign(claims));
  EXPECT_EQ(check_error(env.context()), "PROTECTED_STORAGE_ERROR");
}

TEST_F(CheckTest, AFailedCheckEmptiesTheCacheSoADownloadNeedsANewCheck) {
  env.serve_manifest(env.sign(env.claims()));
  auto context = env.context();
  // Has to succeed first, so that there is a cached token for the failing check to remove.
  ASSERT_EQ(check_error(context), "OK");
  env.server().route("/latest.jwt", Reply{500, ""});
  EXPECT_EQ(check_error(context), "UPDATE_CONNECTION_ERROR");
  SyncRecordingApp app;
  auto prepared = updates::prepare_update_download(context, app, false, false);
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error(), "UPDATE_CHECK_REQUIRED");
  // The download is turned down before any request for a package goes out.
  EXPECT_EQ(env.server().count("/patch.exe") + env.server().count("/full.exe"), 0u);
}

}  // namespace
}  // namespace zarvo::testing
