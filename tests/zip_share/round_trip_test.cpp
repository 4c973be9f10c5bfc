// The program's share commands against the real script on the test host: writing the script,
// verifying it, uploading a PDF and a ZIP and fetching their links; and what the program does
// with replies it must not trust: untrusted certificates, redirects, odd replies, silence, and
// file names that would inject request headers.
#include <gtest/gtest.h>

#include "src/zip_share/share_endpoint.h"
#include "src/zip_share/share_https.h"
#include "src/zip_share/upload_key.h"
#include "tests/zip_share/share_net_support.h"

namespace zarvo::share::test {
namespace {

// Answer of a check that got no HTTP reply at all, as opposed to one with a refusing status.
constexpr const char* kUnreachable = "ERROR: Unable to reach the PHP script over HTTPS.";
// Answer of an upload without a usable reply. The program cannot know whether the file arrived,
// hence the advice to look before retrying.
constexpr const char* kNotConfirmed = "ERROR: Could not confirm the upload. Check your server before retrying.";

// Compares names without regard to case, as HTTP does, and takes the first match. A missing header
// gives "(absent)", which keeps it apart from one sent with an empty value, such as the password
// header of an open upload.
std::string header_of(const Json& request, const std::string& name) {
  for (const Json& h : request.at("headers"))
    if (strcasecmp(h[0].get<std::string>().c_str(), name.c_str()) == 0) return h[1].get<std::string>();
  return "(absent)";
}

// Keeps the order and spelling of the request log, so a test can check which header came before
// which.
std::vector<std::string> header_names(const Json& request) {
  std::vector<std::string> names;
  for (const Json& h : request.at("headers")) names.push_back(h[0].get<std::string>());
  return names;
}

// Saves settings directly, as a successful verification would.
void store_endpoint(const std::string& url, const std::string& key, bool pdf = true) {
  // No check runs on the address or key, so uploads can be aimed at servers that a verification
  // would refuse.
  store_protected(kEndpointFile, Json{{"url", url}, {"key", key}, {"pdf", pdf}}.dump());
}

// Name and password travel as arguments, the file content as raw bytes. The result is JSON text on
// success, so a link comes back inside quotes, and a text starting with "ERROR: " on failure.
std::string share(const char* command, const std::string& name, const std::string& bytes, const std::string& password = "") {
  return answer(call_with_bytes(command, {{"name", name}, {"password", password}}, bytes));
}

class ShareRoundTrip : public ::testing::Test {
 protected:
  // Settings and pending keys live in the data folder, so emptying it keeps one test's endpoint
  // from answering for the next.
  void SetUp() override {
    reset_data_folder();
    dialogs = install_save_dialogs();
  }
  std::shared_ptr<ScriptedSaveDialogs> dialogs;
};

// Walks through the whole life of a share in one test, because each step builds on the last: the
// key from saving the script, the settings from verifying, the links from uploading.
TEST_F(ShareRoundTrip, WrittenScriptVerifiesAndServesUploadedFiles) {
  const fs::path script = peers::scripts_dir("main") / "round-trip.php";
  dialogs->answers = {script};
  const CommandResult saved = call("save_zip_share_script");
  ASSERT_FALSE(saved.is_error()) << saved.error;
  const std::string key = saved.json.get<std::string>();

  // Blanks around the address and capitals in scheme and host; the key comes from the pending file.
  const std::string port = std::to_string(peers::port("https"));
  // Remembers the end of the request log, so that requests_since() returns just the requests made
  // after this point.
  std::size_t mark = peers::request_mark();
  EXPECT_EQ(answer(call("verify_zip_share", {{"url", "  HTTPS://LOCALHOST:" + port + "/main/round-trip.php \t"}, {"key", ""}})),
            "null");
  const std::string url = "https://localhost:" + port + "/main/round-trip.php";
  std::vector<Json> seen = peers::requests_since(mark);
  // Must stop the test on a mismatch, since seen[0] is read next. One entry also proves that the
  // check needs a single request.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].at("method"), "GET");
  EXPECT_EQ(seen[0].at("uri"), "/main/round-trip.php?action=check");
  EXPECT_EQ(header_of(seen[0], "Host"), "localhost:" + port);
  EXPECT_EQ(header_of(seen[0], "X-Zarvo-Upload-Key"), key);
  // The saved address is the normalized one: blanks trimmed, scheme and host in lower case, port
  // and path kept.
  EXPECT_EQ(answer(call("zip_share_status")), "\"" + url + "\"");
  EXPECT_EQ(answer(call("pdf_share_status")), R"({"url":")" + url + R"(","pdf":true})");
  EXPECT_EQ(read_protected(kEndpointFile), R"({"url":")" + url + R"(","key":")" + key + R"(","pdf":true})");
  // Verification moved the key into the endpoint file, so the pending copy has to be gone.
  EXPECT_FALSE(fs::exists(data_dir() / kPendingKeyFile));

  // A PDF without a password.
  const std::string pdf = pdf_bytes(1500000);
  mark = peers::request_mark();
  const std::string pdf_link = share("create_pdf_share", "Bericht \xC3\xA4.pdf", pdf);
  // The answer starts with a quote, so the token begins at url.size() + 11: one quote plus the ten
  // characters of "?download=".
  ASSERT_EQ(pdf_link.rfind("\"" + url + "?download=", 0), 0u) << pdf_link;
  const std::string pdf_token = pdf_link.substr(url.size() + 11, 64);
  EXPECT_TRUE(is_lower_hex_64(pdf_token)) << pdf_link;
  // Quote and query take 11 characters, the token 64 and the closing quote 1, so nothing else can
  // follow the token.
  EXPECT_EQ(pdf_link.size(), url.size() + 11 + 64 + 1);
  seen = peers::requests_since(mark);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].at("method"), "POST");
  EXPECT_EQ(seen[0].at("uri"), "/main/round-trip.php?action=upload");
  // The header is sent empty, not left out, when there is no password.
  EXPECT_EQ(header_of(seen[0], "X-Zarvo-Password"), "");
  // The name has 14 bytes in UTF-8, the umlaut taking two (c3a4), which makes 28 hex digits and
  // keeps non-ASCII bytes out of the header.
  EXPECT_EQ(header_of(seen[0], "X-Zarvo-Filename-Hex"), "4265726963687420c3a42e706466");
  EXPECT_EQ(header_of(seen[0], "Content-Type"), "application/pdf");
  EXPECT_EQ(header_of(seen[0], "Content-Length"), std::to_string(pdf.size()));
  EXPECT_EQ(header_of(seen[0], "Expect"), "(absent)");
  const std::vector<std::string> names = header_names(seen[0]);
  // Gives the index of a header in the logged order; a name that is not found gets the index past
  // the last one.
  const auto position = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(position("X-Zarvo-Upload-Key"), position("X-Zarvo-Password"));
  EXPECT_LT(position("X-Zarvo-Password"), position("X-Zarvo-Filename-Hex"));
  EXPECT_LT(position("X-Zarvo-Filename-Hex"), position("Content-Type"));
  const Fetched pdf_got = download(url, pdf_token);
  EXPECT_EQ(pdf_got.status, 200);
  // Compared inside EXPECT_TRUE so that a failure does not print 1.5 million bytes.
  EXPECT_TRUE(pdf_got.body == pdf) << "downloaded PDF differs";
  EXPECT_EQ(pdf_got.header("Content-Disposition"), "attachment; filename=\"download.pdf\"; filename*=UTF-8''Bericht%20%C3%A4.pdf");

  // A ZIP with a password of 72 bytes in UTF-8.
  const std::string zip = zip_bytes(800000);
  // One character of three bytes, 24 times, gives 72 bytes, and so the 144 hex digits expected
  // below.
  const std::string password = repeat("\xE0\xB8\x81", 24);
  mark = peers::request_mark();
  const std::string zip_link = share("create_zip_share", "files_20250102030405.zip", zip, password);
  ASSERT_EQ(zip_link.rfind("\"" + url + "?download=", 0), 0u) << zip_link;
  const std::string zip_token = zip_link.substr(url.size() + 11, 64);
  seen = peers::requests_since(mark);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(header_of(seen[0], "X-Zarvo-Password"), hex(password));
  EXPECT_EQ(header_of(seen[0], "X-Zarvo-Password").size(), 144u);
  EXPECT_EQ(header_of(seen[0], "X-Zarvo-Filename"), "files_20250102030405.zip");
  EXPECT_EQ(header_of(seen[0], "Content-Type"), "application/zip");
  EXPECT_EQ(download(url, zip_token).status, 200) << "the password form";
  // Costs one of the wrong tries allowed for this link; the right password still works afterwards.
  EXPECT_EQ(download(url, zip_token, "wrong").status, 403);
  const Fetched zip_got = download(url, zip_token, password);
  EXPECT_EQ(zip_got.status, 200);
  EXPECT_TRUE(zip_got.body == zip) << "downloaded ZIP differs";

  // Writing the script again reuses the saved key, so the same address verifies again.
  dialogs->answers = {script};
  EXPECT_EQ(answer(call("save_zip_share_script")), "\"" + key + "\"");
  // With the pending file gone and an empty key argument, the key can come only from the saved
  // endpoint.
  fs::remove(data_dir() / kPendingKeyFile);
  EXPECT_EQ(answer(call("verify_zip_share", {{"url", url}, {"key", ""}})), "null");

  // A ZIP name the script refuses.
  EXPECT_EQ(share("create_zip_share", "my files.zip", zip), "ERROR: Upload failed (HTTP 400).");
  // A wrong key given by hand: the check fails and the saved settings stay.
  EXPECT_EQ(answer(call("verify_zip_share", {{"url", url}, {"key", std::string(64, 'b')}})),
            "ERROR: Server check failed (HTTP 403). Check HTTPS, the script and the upload key.");
  EXPECT_EQ(read_protected(kEndpointFile), R"({"url":")" + url + R"(","key":")" + key + R"(","pdf":true})");
}

// Covers CR and LF together and alone, other control characters (0x01, 0x7F, U+0085) and the
// right-to-left override U+202E. Each must fail before a connection carries a request.
TEST_F(ShareRoundTrip, NamesThatWouldInjectHeadersAreNeverSent) {
  const Script s = deploy("main");
  store_endpoint(s.url(), s.key);
  const std::size_t mark = peers::request_mark();
  const std::string zip = zip_bytes(100);
  for (const std::string& name : {std::string("a.zip\r\nX-Injected: 1"), std::string("a.zip\nX-Injected: 1"),
                                  std::string("a.zip\rX-Injected: 1"), std::string("a\x01.zip"),
                                  std::string("a\x7f.zip"), std::string("a\xC2\x85X-Injected: 1.zip"),
                                  std::string("a\xE2\x80\xAEpiz.zip")})
    EXPECT_EQ(share("create_zip_share", name, zip), kNotConfirmed) << name;
  // The name ends in .pdf, so the line break is what makes it invalid. PDF names have an error of
  // their own, while ZIP names give the general one.
  EXPECT_EQ(share("create_pdf_share", "a.pdf\r\nX-Injected: 1.pdf", pdf_bytes(100)), "ERROR: Invalid PDF filename.");
  EXPECT_TRUE(peers::requests_since(mark).empty()) << "nothing was sent";
  // The same upload with a plain name goes through.
  const std::string link = share("create_zip_share", "a.zip", zip);
  EXPECT_EQ(link.rfind("\"" + s.url() + "?download=", 0), 0u) << link;
  // Reads the log from its start, so requests of earlier tests are covered too.
  for (const Json& r : peers::requests_since(0)) EXPECT_EQ(header_of(r, "X-Injected"), "(absent)");
}

TEST_F(ShareRoundTrip, CertificatesAreAlwaysVerified) {
  const Script s = deploy("main");
  for (const char* port : {"rogue", "other_name"}) {
    const std::size_t mark = peers::request_mark();
    EXPECT_EQ(answer(call("verify_zip_share", {{"url", s.url(port)}, {"key", s.key}})), kUnreachable) << port;
    EXPECT_EQ(answer(call("zip_share_status")), "null");
    // The failed verification saved nothing, and without settings an upload would have no server
    // to try, so they are stored directly.
    store_endpoint(s.url(port), s.key);
    EXPECT_EQ(share("create_zip_share", "a.zip", zip_bytes(100)), kNotConfirmed) << port;
    EXPECT_EQ(share("create_pdf_share", "a.pdf", pdf_bytes(100)), kNotConfirmed) << port;
    EXPECT_TRUE(peers::requests_since(mark).empty()) << port << ": no request passed the TLS handshake";
    // Drops the endpoint just stored; otherwise the status of the next round would not be null.
    reset_data_folder();
  }
  // The same host and key over the trusted certificate.
  EXPECT_EQ(answer(call("verify_zip_share", {{"url", s.url()}, {"key", s.key}})), "null");
}

// A followed redirect would hand the upload key to another address. The target is a working script
// with the same key, so following it would succeed and show up here.
TEST_F(ShareRoundTrip, RedirectsAreNotFollowed) {
  const Script target = deploy("main");  // the redirect points at this script
  const std::string moved = peers::url("redirect");
  std::size_t mark = peers::request_mark();
  EXPECT_EQ(answer(call("verify_zip_share", {{"url", moved}, {"key", target.key}})),
            "ERROR: Server check failed (HTTP 301). Check HTTPS, the script and the upload key.");
  EXPECT_EQ(answer(call("zip_share_status")), "null");
  store_endpoint(moved, target.key);
  EXPECT_EQ(share("create_zip_share", "a.zip", zip_bytes(100)), "ERROR: Upload failed (HTTP 301).");
  const std::vector<Json> seen = peers::requests_since(mark);
  // One request for the check and one for the upload. A followed redirect would add a third,
  // logged under the target's site.
  ASSERT_EQ(seen.size(), 2u);
  for (const Json& r : seen) EXPECT_EQ(r.at("site"), "redirect");
}

TEST_F(ShareRoundTrip, ServerRepliesOutsideTheProtocol) {
  const std::string key = new_upload_key();
  const struct {
    const char* file;
    const char* verified;      // answer of verify_zip_share
    // Holds the JSON literal that is pasted into the expected text. Null means that verification
    // failed and no endpoint may be saved.
    const char* pdf_status;    // pdf_share_status afterwards, when verified
  } checks[] = {
      {"not-json.php", "ERROR: Unexpected server response.", nullptr},
      {"other-protocol.php", "ERROR: Unexpected server protocol.", nullptr},
      {"no-protocol.php", "ERROR: Unexpected server protocol.", nullptr},
      {"protocol-list.php", "ERROR: Unexpected server protocol.", nullptr},
      {"server-error.php", "ERROR: Server check failed (HTTP 500). Check HTTPS, the script and the upload key.", nullptr},
      {"missing.php", "ERROR: Server check failed (HTTP 404). Check HTTPS, the script and the upload key.", nullptr},
      {"no-pdf.php", "null", "false"},
      {"pdf-as-text.php", "null", "false"},
      {"ok-200.php", "null", "true"},
  };
  for (const auto& c : checks) {
    // Each round starts without settings, so a null status shows that this reply saved nothing,
    // whatever the order of the rows.
    reset_data_folder();
    const std::string url = peers::url("fake", c.file);
    EXPECT_EQ(answer(call("verify_zip_share", {{"url", url}, {"key", key}})), c.verified) << c.file;
    if (c.pdf_status)
      EXPECT_EQ(answer(call("pdf_share_status")), R"({"url":")" + url + R"(","pdf":)" + c.pdf_status + "}") << c.file;
    else
      EXPECT_EQ(answer(call("pdf_share_status")), "null") << c.file;
  }

  const struct {
    const char* file;
    const char* uploaded;
  } uploads[] = {
      {"not-json.php", "ERROR: Unexpected server response."},
      {"upper-token.php", "ERROR: Invalid download token."},
      {"short-token.php", "ERROR: Invalid download token."},
      {"numeric-token.php", "ERROR: Invalid download token."},
      {"no-protocol.php", "ERROR: Invalid download token."},
      {"server-error.php", "ERROR: Upload failed (HTTP 500)."},
  };
  for (const auto& c : uploads) {
    // Stored directly, because some of these scripts would not pass verification. Each call
    // replaces the endpoint of the round before.
    store_endpoint(peers::url("fake", c.file), key);
    EXPECT_EQ(share("create_zip_share", "a.zip", zip_bytes(100)), c.uploaded) << c.file;
  }
  // A script that answers 200 instead of 201 with a valid token still gives a link.
  store_endpoint(peers::url("fake", "ok-200.php"), key);
  // Sixteen hex digits four times make the 64 characters of a valid token.
  EXPECT_EQ(share("create_pdf_share", "a.pdf", pdf_bytes(100)),
            "\"" + peers::url("fake", "ok-200.php") + "?download=" + repeat("0123456789abcdef", 4) + "\"");
}

TEST_F(ShareRoundTrip, ASilentServerRunsIntoTheTimeLimit) {
  const fs::path ca = peers::ca_file();
  // Shortens the limit to 800 ms so that the test need not sit out the normal one. The CA is given
  // again because the settings are passed as a whole.
  set_share_https_test_settings(ShareHttpsTestSettings{ca, std::chrono::milliseconds(800)});
  const std::string url = "https://localhost:" + std::to_string(peers::port("silent")) + "/s.php";
  EXPECT_EQ(answer(call("verify_zip_share", {{"url", url}, {"key", new_upload_key()}})), kUnreachable);
  store_endpoint(url, new_upload_key());
  EXPECT_EQ(share("create_zip_share", "a.zip", zip_bytes(100)), kNotConfirmed);
  // Removes the short limit for later tests. The checks above are EXPECT, not ASSERT, so a failed
  // one still reaches this line.
  set_share_https_test_settings(ShareHttpsTestSettings{ca, std::nullopt});
}

}  // namespace
}  // namespace zarvo::share::test
