// Rules of the share links that need no server: the script address, the upload key and its hash,
// the script text, and the checks of the two upload commands that come before any request.
#include <gtest/gtest.h>

#include "src/zip_share/share_endpoint.h"
#include "src/zip_share/share_error.h"
#include "src/zip_share/share_script.h"
#include "src/zip_share/share_url.h"
#include "src/zip_share/upload_key.h"
#include "tests/zip_share/share_test_support.h"

namespace zarvo::share::test {
namespace {

std::string validated(const std::string& url) {
  try {
    return validate_share_script_url(url);
  } catch (const ShareError& e) {
    return std::string("ERROR: ") + e.what();
  }
}

TEST(ShareScriptUrl, NormalisesAcceptedAddresses) {
  const struct {
    const char* given;
    const char* normalised;
  } cases[] = {
      {" HTTPS://LOCALHOST:8443/Dir/zarvo-zip-share.php\n", "https://localhost:8443/Dir/zarvo-zip-share.php"},
      {"https://example.com", "https://example.com/"},
      {"https://example.com:443/s.php", "https://example.com/s.php"},
      {"https://example.com:8443/s.php", "https://example.com:8443/s.php"},
      {"https://example.com/a b/\xC3\xA4.php", "https://example.com/a%20b/%C3%A4.php"},
      {"https://example.com/a%2fb/s.php", "https://example.com/a%2fb/s.php"},
      {"https://example.com/x/../s.php", "https://example.com/s.php"},
      {"https://example.com\\dir\\s.php", "https://example.com/dir/s.php"},
      {"https:example.com/s.php", "https://example.com/s.php"},
      {"https:///example.com/s.php", "https://example.com/s.php"},
      {"https://exa\tmple.com/s.php", "https://example.com/s.php"},
      {"https://B\xC3\xBC" "cher.example/s.php", "https://xn--bcher-kva.example/s.php"},
      {"https://@example.com/s.php", "https://example.com/s.php"},
      {"https://[::1]:8443/s.php", "https://[::1]:8443/s.php"},
      {"https://127.0.0.1/s.php", "https://127.0.0.1/s.php"},
  };
  for (const auto& c : cases) EXPECT_EQ(validated(c.given), c.normalised) << c.given;
}

TEST(ShareScriptUrl, RefusesWithTheMessageOfTheFault) {
  const std::string unparseable = std::string("ERROR: ") + kUrlNotParseable;
  const std::string not_accepted = std::string("ERROR: ") + kUrlNotAccepted;
  const struct {
    const char* given;
    const std::string& expected;
  } cases[] = {
      {"", unparseable},
      {"   ", unparseable},
      {"example.com/s.php", unparseable},
      {"/s.php", unparseable},
      {"https://", unparseable},
      {"https:///", unparseable},
      {"https://exa mple.com/s.php", unparseable},
      {"https://example.com:99999/s.php", unparseable},
      {"http://", unparseable},
      {"http://example.com/s.php", not_accepted},
      {"ftp://example.com/s.php", not_accepted},
      {"mailto:someone@example.com", not_accepted},
      {"file:///srv/s.php", not_accepted},
      {"https://user@example.com/s.php", not_accepted},
      {"https://user:pw@example.com/s.php", not_accepted},
      {"https://:pw@example.com/s.php", not_accepted},
      {"https://example.com/s.php?", not_accepted},
      {"https://example.com/s.php?a=1", not_accepted},
      {"https://example.com/s.php#", not_accepted},
      {"https://example.com/s.php#top", not_accepted},
      {"https://a?b@example.com/", not_accepted},
  };
  for (const auto& c : cases) EXPECT_EQ(validated(c.given), c.expected) << c.given;
}

TEST(UploadKey, NewKeysAreDistinctLowerHexAndHashedAsText) {
  const std::string a = new_upload_key();
  const std::string b = new_upload_key();
  EXPECT_TRUE(is_lower_hex_64(a)) << a;
  EXPECT_TRUE(is_lower_hex_64(b)) << b;
  EXPECT_NE(a, b);
  // Both halves are version-4 UUIDs in simple form.
  EXPECT_EQ(a[12], '4');
  EXPECT_EQ(a[44], '4');
  EXPECT_NE(std::string("89ab").find(a[16]), std::string::npos);
  // SHA-256 of the 64 characters as text (not of the 32 bytes they spell).
  EXPECT_EQ(upload_key_hash(repeat("a", 64)), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
  for (const char* bad : {"", "ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef0123456789",
                          "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde",
                          "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0",
                          " 123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
                          "g123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"})
    EXPECT_FALSE(is_lower_hex_64(bad)) << bad;
}

TEST(ShareScriptText, TemplateHoldsThePlaceholderOnceWithCrlfLineEnds) {
  const std::string_view templ = share_script_template();
  ASSERT_GT(templ.size(), 1000u);
  EXPECT_EQ(templ.substr(0, 7), "<?php\r\n");
  EXPECT_NE(templ.find("// Upload this script to an HTTPS PHP 8 host. Storage is outside DOCUMENT_ROOT.\r\n"
                       "// Optionally configure ZARVO_ZIP_STORAGE as a private writable absolute path.\r\n"
                       "declare(strict_types=1);\r\n"),
            std::string_view::npos);
  std::size_t count = 0;
  for (std::size_t at = templ.find(kUploadKeyHashPlaceholder); at != std::string_view::npos;
       at = templ.find(kUploadKeyHashPlaceholder, at + 1))
    ++count;
  EXPECT_EQ(count, 1u);
  EXPECT_NE(templ.find("const UPLOAD_KEY_HASH = '__ZARVO_UPLOAD_KEY_HASH__';"), std::string_view::npos);
  for (std::size_t i = 0; i < templ.size(); ++i) {
    if (templ[i] == '\n') {
      ASSERT_TRUE(i > 0 && templ[i - 1] == '\r') << "bare LF at " << i;
    }
    if (templ[i] == '\r') {
      ASSERT_TRUE(i + 1 < templ.size() && templ[i + 1] == '\n') << "bare CR at " << i;
    }
  }

  // The written script differs only where the 64 hash characters took the placeholder's 25.
  const std::string hash = upload_key_hash(new_upload_key());
  const std::string script = share_script_text(hash);
  const std::size_t at = templ.find(kUploadKeyHashPlaceholder);
  EXPECT_EQ(script.size(), templ.size() - 25 + 64);
  EXPECT_EQ(script.substr(0, at), templ.substr(0, at));
  EXPECT_EQ(script.substr(at, 64), hash);
  EXPECT_EQ(script.substr(at + 64), templ.substr(at + 25));
}

// The checks of create_zip_share and create_pdf_share that end the command before the settings
// are read or anything is sent; with no settings saved, a call that passes them answers
// "Set up Cloud Storage first.".
class UploadChecks : public ::testing::Test {
 protected:
  void SetUp() override { reset_data_folder(); }

  static std::string zip(const std::string& bytes, const std::string& password = "", const std::string& name = "a.zip") {
    return answer(call_with_bytes("create_zip_share", {{"name", name}, {"password", password}}, bytes));
  }
  static std::string pdf(const std::string& name, const std::string& bytes = "%PDF-", const std::string& password = "") {
    return answer(call_with_bytes("create_pdf_share", {{"name", name}, {"password", password}}, bytes));
  }
};

constexpr const char* kNoSetup = "ERROR: Set up Cloud Storage first.";
constexpr const char* kZipSize = "ERROR: Share links support ZIP files up to 100 MB.";
constexpr const char* kPdfSize = "ERROR: Share links support PDF files up to 100 MB.";
constexpr const char* kPdfName = "ERROR: Invalid PDF filename.";
constexpr const char* kPassword = "ERROR: Use a download password up to 72 UTF-8 bytes.";

TEST_F(UploadChecks, FileSizeAndSignature) {
  const std::string zip_signature("PK\x03\x04", 4);
  EXPECT_EQ(zip(zip_signature), kNoSetup);
  EXPECT_EQ(zip(zip_signature.substr(0, 3)), kZipSize);
  EXPECT_EQ(zip(std::string("PK\x03\x05", 4)), kZipSize);
  EXPECT_EQ(zip("%PDF-1.7"), kZipSize);
  // At the limit and one byte over it; the bytes are handed over without copies.
  const auto large = [](std::size_t size, const std::string& head) {
    Bytes bytes(size, 'x');
    std::copy(head.begin(), head.end(), bytes.begin());
    return bytes;
  };
  const auto share_large = [](const char* command, Bytes bytes) {
    const std::string name = std::string(command) == "create_zip_share" ? "a.zip" : "a.pdf";
    return answer(call_with_blob(command, {{"name", name}, {"password", ""}}, std::move(bytes)));
  };
  EXPECT_EQ(share_large("create_zip_share", large(100000000, zip_signature)), kNoSetup);
  EXPECT_EQ(share_large("create_zip_share", large(100000001, zip_signature)), kZipSize);
  EXPECT_EQ(share_large("create_pdf_share", large(100000000, "%PDF-")), kNoSetup);
  EXPECT_EQ(share_large("create_pdf_share", large(100000001, "%PDF-")), kPdfSize);

  EXPECT_EQ(pdf("a.pdf", "%PDF-"), kNoSetup);
  EXPECT_EQ(pdf("a.pdf", "%PDF"), kPdfSize);
  EXPECT_EQ(pdf("a.pdf", std::string("PK\x03\x04-", 5)), kPdfSize);
}

TEST_F(UploadChecks, PdfNames) {
  const struct {
    std::string name;
    bool accepted;
  } cases[] = {
      {"a.pdf", true},
      {"a.PDF", true},
      {".pdf", true},
      {"Bericht \xC3\xA4 \xE0\xB8\x97.pdf", true},
      {repeat("a", 1020) + ".pdf", true},
      {repeat("a", 1021) + ".pdf", false},
      {"", false},
      {"a.pdf ", false},
      {"a.pd", false},
      {"dir/a.pdf", false},
      {"c:a.pdf", false},
      {"dir\\a.pdf", false},
      {"a\tb.pdf", false},
      {"a\r\nb.pdf", false},
      {std::string("a\0b.pdf", 7), false},
      {"a\x7f.pdf", false},
      {"a\xC2\x85.pdf", false},             // C1 control NEL
      {"a\xC2\x9F.pdf", false},             // C1 control
      {"a\xC2\xA0.pdf", true},              // no-break space is not a control
      {"invoice\xE2\x80\xAE" "fdp.exe.pdf", false},  // right-to-left override
      {"a\xE2\x80\xAA.pdf", false},         // left-to-right embedding
      {"a\xE2\x81\xA6.pdf", false},         // left-to-right isolate
      {"a\xE2\x80\x8F.pdf", false},         // right-to-left mark
      {"a\xD8\x9C.pdf", false},             // Arabic letter mark
  };
  for (const auto& c : cases) EXPECT_EQ(pdf(c.name), c.accepted ? kNoSetup : kPdfName) << c.name;
}

TEST_F(UploadChecks, PasswordsAndTheOrderOfTheChecks) {
  const std::string zip_signature("PK\x03\x04", 4);
  EXPECT_EQ(zip(zip_signature, repeat("p", 72)), kNoSetup);
  EXPECT_EQ(zip(zip_signature, repeat("p", 73)), kPassword);
  EXPECT_EQ(zip(zip_signature, repeat("\xE0\xB8\x81", 24)), kNoSetup);  // 72 bytes
  EXPECT_EQ(zip(zip_signature, repeat("\xE0\xB8\x81", 25)), kPassword);
  EXPECT_EQ(zip(zip_signature, std::string("a\0b", 3)), kPassword);
  // A bad file is reported before a bad name, and both before a bad password or a missing set-up.
  EXPECT_EQ(zip("PK", repeat("p", 73)), kZipSize);
  EXPECT_EQ(pdf("a.txt", "%PDF", repeat("p", 73)), kPdfSize);
  EXPECT_EQ(pdf("a.txt", "%PDF-", repeat("p", 73)), kPdfName);
  EXPECT_EQ(pdf("a.pdf", "%PDF-", repeat("p", 73)), kPassword);
  // A ZIP name is the server's to judge; the program refuses only a name that cannot travel in a
  // header, and only where it would send it, after the set-up.
  EXPECT_EQ(zip(zip_signature, "", "bad\r\nX-Injected: 1"), kNoSetup);
}

TEST_F(UploadChecks, SavedSettingsDecideBeforeAnyRequest) {
  // A script that did not declare PDF support: PDF uploads stop before any request.
  store_protected(kEndpointFile, R"({"url":"https://127.0.0.1:1/s.php","key":")" + repeat("a", 64) + R"(","pdf":false})");
  EXPECT_EQ(pdf("a.pdf"), "ERROR: Update the PHP script and test the connection in Cloud Storage first.");
  // A saved address that is no longer valid.
  store_protected(kEndpointFile, R"({"url":"http://example.com/s.php","key":")" + repeat("a", 64) + R"(","pdf":true})");
  EXPECT_EQ(pdf("a.pdf"), std::string("ERROR: ") + kUrlNotAccepted);
  // Settings that cannot be read.
  store_protected(kEndpointFile, R"({"url":"https://example.com/s.php"})");
  EXPECT_EQ(zip(std::string("PK\x03\x04", 4)), "ERROR: Unable to read Cloud Storage settings.");
}

}  // namespace
}  // namespace zarvo::share::test
