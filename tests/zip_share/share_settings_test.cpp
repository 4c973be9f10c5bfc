// The share settings without a server: the two status queries, the stored settings file, writing
// the script with its key, and the choice and checks of the key before verification sends
// anything.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "src/zip_share/share_endpoint.h"
#include "src/zip_share/share_script.h"
#include "src/zip_share/upload_key.h"
#include "tests/zip_share/share_test_support.h"

namespace zarvo::share::test {
namespace {

const std::string kKeyA = repeat("a", 64);
const std::string kKeyB = repeat("0123456789abcdef", 4);
// Nothing listens on port 1: a request fails at once, which shows that the key was accepted.
constexpr const char* kClosedUrl = "https://127.0.0.1:1/zarvo-zip-share.php";
constexpr const char* kUnreachable = "ERROR: Unable to reach the PHP script over HTTPS.";
constexpr const char* kEnterKey = "ERROR: Enter the upload key from your PHP script.";

std::string endpoint_json(const std::string& url, const std::string& key, bool pdf) {
  return Json{{"url", url}, {"key", key}, {"pdf", pdf}}.dump();
}

bool data_file_exists(const char* name) { return fs::exists(data_dir() / name); }

class ShareSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_data_folder();
    dialogs = install_save_dialogs();
    dir = make_temp_dir("zarvo-share-settings-");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::shared_ptr<ScriptedSaveDialogs> dialogs;
  fs::path dir;
};

TEST_F(ShareSettings, StatusQueriesReadTheSavedSettings) {
  EXPECT_EQ(answer(call("zip_share_status")), "null");
  EXPECT_EQ(answer(call("pdf_share_status")), "null");

  store_protected(kEndpointFile, endpoint_json("https://example.com/s.php", kKeyA, true));
  EXPECT_EQ(answer(call("zip_share_status")), R"("https://example.com/s.php")");
  EXPECT_EQ(answer(call("pdf_share_status")), R"({"url":"https://example.com/s.php","pdf":true})");

  const struct {
    std::string stored;
    std::string zip_status;
    std::string pdf_status;
  } cases[] = {
      // "pdf" may be absent and then reads false; unknown keys are ignored.
      {R"({"url":"https://e.com/","key":"k","extra":1})", R"("https://e.com/")", R"({"url":"https://e.com/","pdf":false})"},
      {R"({"key":"k","url":"https://e.com/"})", R"("https://e.com/")", R"({"url":"https://e.com/","pdf":false})"},
      {R"({"url":"https://e.com/"})", "ERROR: Unable to read Cloud Storage settings.", ""},
      {R"({"url":"https://e.com/","key":"k","key":"k"})", "ERROR: Unable to read Cloud Storage settings.", ""},
      {R"({"url":"https://e.com/","key":"k","pdf":"true"})", "ERROR: Unable to read Cloud Storage settings.", ""},
      {R"({"url":"https://e.com/","key":null})", "ERROR: Unable to read Cloud Storage settings.", ""},
      {"not json", "ERROR: Unable to read Cloud Storage settings.", ""},
  };
  for (const auto& c : cases) {
    store_protected(kEndpointFile, c.stored);
    EXPECT_EQ(answer(call("zip_share_status")), c.zip_status) << c.stored;
    EXPECT_EQ(answer(call("pdf_share_status")), c.pdf_status.empty() ? c.zip_status : c.pdf_status) << c.stored;
  }

  // A file that is not protected for this user, and a settings path that cannot be read.
  write_file(data_dir() / kEndpointFile, endpoint_json("https://e.com/", kKeyA, true));
  EXPECT_EQ(answer(call("zip_share_status")), "ERROR: PROTECTED_STORAGE_ERROR");
  fs::remove(data_dir() / kEndpointFile);
  fs::create_directory(data_dir() / kEndpointFile);
  EXPECT_EQ(answer(call("pdf_share_status")), "ERROR: Unable to read Cloud Storage settings.");
  // A named pipe in its place is refused at once instead of waited on, and so is a file larger than
  // any the program writes.
  fs::remove(data_dir() / kEndpointFile);
  ASSERT_EQ(::mkfifo((data_dir() / kEndpointFile).c_str(), 0600), 0);
  EXPECT_EQ(answer(call("zip_share_status")), "ERROR: Unable to read Cloud Storage settings.");
  fs::remove(data_dir() / kEndpointFile);
  write_file(data_dir() / kEndpointFile, std::string((16 << 20) + 1, 'x'));
  EXPECT_EQ(answer(call("pdf_share_status")), "ERROR: Unable to read Cloud Storage settings.");
}

TEST_F(ShareSettings, ScriptGetsANewKeyUntilSettingsExistThenTheSavedOne) {
  const fs::path first = dir / "first.php";
  const fs::path second = dir / "second";
  dialogs->answers = {first, second};
  const CommandResult a = call("save_zip_share_script");
  const CommandResult b = call("save_zip_share_script");
  ASSERT_FALSE(a.is_error()) << a.error;
  ASSERT_FALSE(b.is_error()) << b.error;
  const std::string key_a = a.json.get<std::string>();
  const std::string key_b = b.json.get<std::string>();
  EXPECT_TRUE(is_lower_hex_64(key_a));
  EXPECT_TRUE(is_lower_hex_64(key_b));
  EXPECT_NE(key_a, key_b);
  EXPECT_EQ(read_protected(kPendingKeyFile), key_b);
  // Written exactly where the dialog said, no extension added; a document the user owns.
  EXPECT_EQ(read_file(first), share_script_text(upload_key_hash(key_a)));
  EXPECT_EQ(read_file(second), share_script_text(upload_key_hash(key_b)));
  ASSERT_EQ(dialogs->requests.size(), 2u);
  EXPECT_EQ(dialogs->requests[0].default_name, "zarvo-zip-share.php");
  ASSERT_EQ(dialogs->requests[0].filters.size(), 1u);
  EXPECT_EQ(dialogs->requests[0].filters[0].name, "PHP script");
  EXPECT_EQ(dialogs->requests[0].filters[0].extensions, std::vector<std::string>{"php"});

  // With settings saved the script carries the saved key, also as the pending key.
  store_protected(kEndpointFile, endpoint_json("https://example.com/s.php", kKeyB, true));
  dialogs->answers = {first};
  EXPECT_EQ(answer(call("save_zip_share_script")), "\"" + kKeyB + "\"");
  EXPECT_EQ(read_file(first), share_script_text(upload_key_hash(kKeyB)));
  EXPECT_EQ(read_protected(kPendingKeyFile), kKeyB);
}

TEST_F(ShareSettings, CancelledOrFailedScriptSaveKeepsThePendingKey) {
  store_protected(kPendingKeyFile, kKeyA);
  EXPECT_EQ(answer(call("save_zip_share_script")), "null");  // the dialog is cancelled
  dialogs->answers = {dir / "missing-folder" / "s.php"};
  const CommandResult failed = call("save_zip_share_script");
  ASSERT_TRUE(failed.is_error());
  EXPECT_NE(failed.error.find("No such file or directory"), std::string::npos) << failed.error;
  EXPECT_EQ(read_protected(kPendingKeyFile), kKeyA);
  EXPECT_FALSE(data_file_exists(kEndpointFile));

  // Settings that cannot be read stop the command before the dialog.
  store_protected(kEndpointFile, "{}");
  EXPECT_EQ(answer(call("save_zip_share_script")), "ERROR: Unable to read Cloud Storage settings.");
  EXPECT_EQ(dialogs->requests.size(), 2u);
}

TEST_F(ShareSettings, VerificationRefusesABadAddressOrKeyBeforeAnyRequest) {
  const struct {
    const char* url;
    std::string key;
    const char* expected;
  } cases[] = {
      {"  example.com/s.php ", kKeyA, "ERROR: Enter the HTTPS URL of the PHP script."},
      {"http://127.0.0.1:1/s.php", kKeyA, "ERROR: Enter the HTTPS URL of the PHP script without a query or fragment."},
      {"https://127.0.0.1:1/s.php?", kKeyA, "ERROR: Enter the HTTPS URL of the PHP script without a query or fragment."},
      {kClosedUrl, "ABCDEF" + kKeyA.substr(6), kEnterKey},
      {kClosedUrl, kKeyA.substr(1), kEnterKey},
      {kClosedUrl, kKeyA + "a", kEnterKey},
      {kClosedUrl, " " + kKeyA + " ", kEnterKey},
      {kClosedUrl, "", kEnterKey},  // no pending key and nothing saved
      {kClosedUrl, kKeyA, kUnreachable},
  };
  for (const auto& c : cases) EXPECT_EQ(answer(call("verify_zip_share", {{"url", c.url}, {"key", c.key}})), c.expected) << c.url << " / " << c.key;
  EXPECT_FALSE(data_file_exists(kEndpointFile));
}

TEST_F(ShareSettings, VerificationTakesThePendingKeyThenTheSavedKeyOfTheSameAddress) {
  const auto verify = [](const char* url) { return answer(call("verify_zip_share", {{"url", url}, {"key", ""}})); };
  // The saved key counts only for the same address after normalisation.
  store_protected(kEndpointFile, endpoint_json(kClosedUrl, kKeyA, true));
  EXPECT_EQ(verify(" HTTPS://127.0.0.1:1/zarvo-zip-share.php"), kUnreachable);
  EXPECT_EQ(verify("https://127.0.0.1:1/other.php"), kEnterKey);
  // A pending key that cannot be read or decoded is passed over without a message.
  write_file(data_dir() / kPendingKeyFile, "not protected");
  EXPECT_EQ(verify(kClosedUrl), kUnreachable);
  EXPECT_EQ(verify("https://127.0.0.1:1/other.php"), kEnterKey);
  // A readable pending key is taken first, whatever the address, and checked like a given key.
  store_protected(kPendingKeyFile, kKeyB);
  EXPECT_EQ(verify("https://127.0.0.1:1/other.php"), kUnreachable);
  store_protected(kPendingKeyFile, "\xFF\xFE");
  EXPECT_EQ(verify(kClosedUrl), kUnreachable);
  store_protected(kPendingKeyFile, "short");
  EXPECT_EQ(verify(kClosedUrl), kEnterKey);
  // A failed verification leaves both files as they were.
  EXPECT_EQ(read_protected(kPendingKeyFile), "short");
  EXPECT_EQ(read_protected(kEndpointFile), endpoint_json(kClosedUrl, kKeyA, true));
}

}  // namespace
}  // namespace zarvo::share::test
