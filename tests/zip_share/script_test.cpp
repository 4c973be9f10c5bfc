// The share server script that the program writes out, run for real: PHP's built-in server as the
// web host behind stunnel4 with a test CA. Every reply of its failure table, uploads, links,
// downloads with and without a password, the limit on wrong passwords, and expiry.
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <ctime>

#include "src/zip_share/share_script.h"
#include "tests/zip_share/share_net_support.h"

namespace zarvo::share::test {
namespace {

// Lifetime of an upload in seconds: 7 * 24 * 3600. It has to equal the script's own value, as the
// tests compare expiry times and age files with it.
constexpr long kTtl = 604800;

// Never lets a bad body end the test: text that is not JSON, or JSON without a string "error",
// comes back marked and cut to 200 bytes, so the comparison fails with the body in view.
std::string error_of(const Fetched& reply) {
  try {
    return Json::parse(reply.body).at("error").get<std::string>();
  } catch (const std::exception&) {
    return "(no JSON error) " + reply.body.substr(0, 200);
  }
}

// The error code makes a missing folder read as empty, so an empty result does not prove that the
// folder exists. Names are sorted because directory order is unspecified.
std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets access and modification time alike, which lets a test age a file without waiting. A failed
// ASSERT leaves just this helper; the calling test runs on.
void set_mtime(const fs::path& path, std::time_t when) {
  const utimbuf times{when, when};
  ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

// Every reply carries the script's common headers; JSON replies also their content type.
void expect_common_headers(const Fetched& reply, bool json) {
  EXPECT_EQ(reply.header("Cache-Control"), "no-store");
  EXPECT_EQ(reply.header("Referrer-Policy"), "no-referrer");
  EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff");
  if (json) {
    // Files and the password page have other content types, and the page has a policy with a
    // nonce, so callers pass false for a file.
    EXPECT_EQ(reply.header("Content-Type"), "application/json");
    EXPECT_EQ(reply.header("Content-Security-Policy"),
              "default-src 'none'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
  }
}

// The folder must be absent before the first request, or its mode would say nothing about how the
// script creates it.
TEST(ShareScript, CheckAnswersTheProtocolAndCreatesPrivateStorage) {
  const Script s = deploy("main");
  ASSERT_FALSE(fs::exists(s.storage()));
  const Fetched reply = check(s);
  EXPECT_EQ(reply.status, 200);
  // Compares the whole text, so an added or reordered member fails as well. The upload limit
  // announced here is the one the oversized upload exceeds by a single byte.
  EXPECT_EQ(reply.body, R"({"protocol":"zarvo-zip/1","maxBytes":100000000,"pdf":true})");
  expect_common_headers(reply, true);
  ASSERT_TRUE(fs::is_directory(s.storage()));
  // Owner only: other accounts on the host can neither list nor enter the folder.
  EXPECT_EQ(file_mode(s.storage()), 0700u);
}

// The refusal has to come before the folder is created, because a folder made first would already
// lie where the web server can reach it.
TEST(ShareScript, StorageInsideTheWebRootIsRefusedBeforeAnythingIsMade) {
  const std::string key = deploy("main").key;
  // Three ways to end up inside the web root: a plain subfolder, a path that goes through another
  // name, and a path that differs only in the case of its letters.
  const struct {
    const char* site;
    fs::path storage;  // the configured folder, which does not exist yet
  } sites[] = {
      {"inside", peers::site_dir("inside") / "www" / "private"},
      {"insidelink", peers::site_dir("insidelink") / "alias" / "private"},
      {"casednew", peers::site_dir("casednew") / "WWW" / "new"},
  };
  for (const auto& site : sites) {
    deploy(site.site, "zarvo-zip-share.php", key);
    // A check needs the key and a download does not, so both ways into the script are tried.
    for (const std::string query : {"?action=check", "?download=x"}) {
      const Fetched reply = fetch({peers::url(site.site) + query, "GET", {"X-Zarvo-Upload-Key: " + key}, {}});
      EXPECT_EQ(reply.status, 503) << site.site << query << ": " << reply.body;
      EXPECT_EQ(error_of(reply), "Storage must be outside the public web root.") << site.site << query;
      // symlink_status does not follow links, so even a link whose target is missing would count
      // as something made.
      EXPECT_FALSE(fs::exists(fs::symlink_status(site.storage))) << site.site << query << ": the folder was made";
    }
  }
}

// Each row breaks one condition, and the expected error shows which test of the script comes
// first. Plain HTTP without a key, for example, must complain about HTTPS, not about the key.
TEST(ShareScript, RefusesRequestsItCannotServe) {
  const std::string key = deploy("main").key;
  // All sites get the same key, so a 503 is due to the site's folders and not to a key that does
  // not match.
  for (const char* site : {"inside", "equal", "cased", "rootdoc", "nodoc", "nostorage", "readonly"}) deploy(site, "zarvo-zip-share.php", key);
  const Script s = deploy("main", "zarvo-zip-share.php", key);
  // The template as it is compiled in, never filled.
  write_file(peers::scripts_dir("main") / "template.php", std::string(share_script_template()));
  const std::string good_key = "X-Zarvo-Upload-Key: " + key;
  // Builds an address on the default HTTPS port; the plain HTTP rows name their port themselves.
  const auto at = [](const std::string& site, const std::string& query, const std::string& file = "zarvo-zip-share.php") {
    return peers::url(site, file) + query;
  };

  // The rows cover transport, key, folders and method. The stored hash is tried as a key because
  // reading the script must not be enough to upload. "action[]=check" reaches PHP as an array,
  // which must be refused like any unknown action and not cause an error.
  const struct {
    const char* what;
    Request request;
    long status;
    const char* error;
  } cases[] = {
      {"plain HTTP", {peers::url("main", "zarvo-zip-share.php", "plain") + "?action=check", "GET", {good_key}, {}}, 403, "HTTPS is required."},
      {"plain HTTP before the key", {peers::url("main", "zarvo-zip-share.php", "plain") + "?action=check", "GET", {}, {}}, 403, "HTTPS is required."},
      {"plain HTTP download", {peers::url("main", "zarvo-zip-share.php", "plain") + "?download=x", "GET", {}, {}}, 403, "HTTPS is required."},
      {"no key", {at("main", "?action=check"), "GET", {}, {}}, 403, "Invalid upload key."},
      {"empty key", {at("main", "?action=check"), "GET", {"X-Zarvo-Upload-Key;"}, {}}, 403, "Invalid upload key."},
      {"wrong key", {at("main", "?action=check"), "GET", {"X-Zarvo-Upload-Key: " + std::string(64, 'b')}, {}}, 403, "Invalid upload key."},
      {"key in upper case", {at("main", "?action=check"), "GET", {"X-Zarvo-Upload-Key: " + ascii_upper(key)}, {}}, 403, "Invalid upload key."},
      {"the hash as key", {at("main", "?action=check"), "GET", {"X-Zarvo-Upload-Key: " + s.hash}, {}}, 403, "Invalid upload key."},
      {"unfilled template", {at("main", "?action=check", "template.php"), "GET", {good_key}, {}}, 403, "Invalid upload key."},
      {"unfilled template, placeholder as key", {at("main", "?action=check", "template.php"), "GET", {"X-Zarvo-Upload-Key: __ZARVO_UPLOAD_KEY_HASH__"}, {}}, 403, "Invalid upload key."},
      {"document root is /", {at("rootdoc", "?action=check"), "GET", {good_key}, {}}, 503, "Document root is unavailable."},
      {"document root missing", {at("nodoc", "?action=check"), "GET", {good_key}, {}}, 503, "Document root is unavailable."},
      {"storage parent missing", {at("nostorage", "?action=check"), "GET", {good_key}, {}}, 503, "Private storage is unavailable."},
      {"storage read-only", {at("readonly", "?download=x"), "GET", {}, {}}, 503, "Private storage is unavailable."},
      {"storage inside the web root", {at("inside", "?action=check"), "GET", {good_key}, {}}, 503, "Storage must be outside the public web root."},
      {"storage is the web root", {at("equal", "?download=x"), "GET", {}, {}}, 503, "Storage must be outside the public web root."},
      {"storage inside after case folding", {at("cased", "?action=check"), "GET", {good_key}, {}}, 503, "Storage must be outside the public web root."},
      {"POST check", {at("main", "?action=check"), "POST", {good_key}, std::string("x")}, 405, "Method not allowed."},
      {"GET upload", {at("main", "?action=upload"), "GET", {good_key}, {}}, 405, "Method not allowed."},
      {"PUT upload", {at("main", "?action=upload"), "PUT", {good_key}, std::string("PK\x03\x04", 4)}, 405, "Method not allowed."},
      {"no action", {at("main", ""), "GET", {good_key}, {}}, 405, "Method not allowed."},
      {"action in another case", {at("main", "?action=Check"), "GET", {good_key}, {}}, 405, "Method not allowed."},
      {"action as a list", {at("main", "?action[]=check"), "GET", {good_key}, {}}, 405, "Method not allowed."},
  };
  for (const auto& c : cases) {
    const Fetched reply = fetch(c.request);
    // The body is printed on a mismatch, since PHP's own messages would show up there.
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    EXPECT_EQ(error_of(reply), c.error) << c.what;
    // Refusals need the headers as much as successes do, so that no cache keeps them.
    expect_common_headers(reply, true);
  }
}

// Sends accepted uploads among the refused ones, then counts files, so a refusal that left
// something behind shows up in the total.
TEST(ShareScript, RefusesBadUploadsAndKeepsNoFileOfThem) {
  const Script s = deploy("main");
  const std::string zip = zip_bytes(300);
  const std::string pdf = pdf_bytes(300);
  const std::string key_line = "X-Zarvo-Upload-Key: " + s.key;
  // Many rows sit on a boundary: 80 stem characters pass and 81 fail; 1021 letters plus ".pdf"
  // make 1025 bytes, one too many; 72 password bytes pass and 73 fail. The wrong signatures
  // replace bytes without changing the length, so only the content can be at fault. Some literals
  // are split after an escape, because a following "b" or "f" would be read as another hex digit.
  const struct {
    const char* what;
    // The headers besides the upload key. Only the exact type application/pdf selects the PDF
    // rules with the hex name; any other value, even one with a charset parameter, selects the ZIP
    // rules with the plain name.
    std::vector<std::string> headers;
    // Three bytes cannot hold the four of a ZIP signature, nor "%PDF" the five of "%PDF-". Such
    // bodies get the size error, before the signature is looked at.
    std::string body;
    long status;
    const char* error;  // null: accepted
  } cases[] = {
      {"ZIP shorter than its signature", {"X-Zarvo-Filename: a.zip", "Content-Type: application/zip"}, zip.substr(0, 3), 413, "File size exceeds the server limit."},
      {"PDF shorter than its signature", {"X-Zarvo-Filename-Hex: " + hex("a.pdf"), "Content-Type: application/pdf"}, "%PDF", 413, "File size exceeds the server limit."},
      {"ZIP of 80 stem characters", {"X-Zarvo-Filename: " + std::string(80, 'a') + ".zip", "Content-Type: application/zip"}, zip, 201, nullptr},
      {"ZIP of 81 stem characters", {"X-Zarvo-Filename: " + std::string(81, 'a') + ".zip", "Content-Type: application/zip"}, zip, 400, "Invalid filename or password."},
      {"ZIP name with a blank", {"X-Zarvo-Filename: a b.zip", "Content-Type: application/zip"}, zip, 400, "Invalid filename or password."},
      {"ZIP name with a dot in the stem", {"X-Zarvo-Filename: a.b.zip", "Content-Type: application/zip"}, zip, 400, "Invalid filename or password."},
      {"ZIP name in upper case", {"X-Zarvo-Filename: a.ZIP", "Content-Type: application/zip"}, zip, 400, "Invalid filename or password."},
      {"ZIP without a name", {"Content-Type: application/zip"}, zip, 400, "Invalid filename or password."},
      {"ZIP name only an extension", {"X-Zarvo-Filename: .zip", "Content-Type: application/zip"}, zip, 400, "Invalid filename or password."},
      {"ZIP name with a right-to-left override", {"X-Zarvo-Filename: a\xE2\x80\xAEpiz.zip", "Content-Type: application/zip"}, zip, 400, "Invalid filename or password."},
      {"any other content type is a ZIP", {"X-Zarvo-Filename: z_1-2.zip", "Content-Type: application/octet-stream"}, zip, 201, nullptr},
      {"PDF name in non-ASCII letters", {"X-Zarvo-Filename-Hex: " + hex("\xC3\xA4 \xE0\xB8\x97.PDF"), "Content-Type: application/pdf"}, pdf, 201, nullptr},
      {"PDF name hex in upper case", {"X-Zarvo-Filename-Hex: 612E706466", "Content-Type: application/pdf"}, pdf, 400, "Invalid filename or password."},
      {"PDF name hex of odd length", {"X-Zarvo-Filename-Hex: " + hex("a.pdf") + "0", "Content-Type: application/pdf"}, pdf, 400, "Invalid filename or password."},
      {"PDF name over 1024 bytes", {"X-Zarvo-Filename-Hex: " + hex(std::string(1021, 'a') + ".pdf"), "Content-Type: application/pdf"}, pdf, 400, "Invalid filename or password."},
      {"PDF name without .pdf", {"X-Zarvo-Filename-Hex: " + hex("a.txt"), "Content-Type: application/pdf"}, pdf, 400, "Invalid filename or password."},
      {"PDF name with a slash", {"X-Zarvo-Filename-Hex: " + hex("../a.pdf"), "Content-Type: application/pdf"}, pdf, 400, "Invalid filename or password."},
      {"PDF name with a colon", {"X-Zarvo-Filename-Hex: " + hex("c:a.pdf"), "Content-Type: application/pdf"}, pdf, 400, "Invalid filename or password."},
      {"PDF name with a line break", {"X-Zarvo-Filename-Hex: " + hex("a\nb.pdf"), "Content-Type: application/pdf"}, pdf, 400, "Invalid filename or password."},
      {"PDF name with a C1 control", {"X-Zarvo-Filename-Hex: " + hex("a\xC2\x85" "b.pdf"), "Content-Type: application/pdf"}, pdf, 400, "Invalid filename or password."},
      {"PDF name with a right-to-left override", {"X-Zarvo-Filename-Hex: " + hex("invoice\xE2\x80\xAE" "fdp.exe.pdf"), "Content-Type: application/pdf"}, pdf, 400, "Invalid filename or password."},
      {"PDF name with a left-to-right isolate", {"X-Zarvo-Filename-Hex: " + hex("a\xE2\x81\xA6.pdf"), "Content-Type: application/pdf"}, pdf, 400, "Invalid filename or password."},
      {"PDF name not UTF-8", {"X-Zarvo-Filename-Hex: " + hex("\xFF.pdf"), "Content-Type: application/pdf"}, pdf, 400, "Invalid filename or password."},
      {"PDF content type with a parameter is a ZIP", {"X-Zarvo-Filename-Hex: " + hex("a.pdf"), "Content-Type: application/pdf; charset=binary"}, pdf, 400, "Invalid filename or password."},
      {"password of 72 bytes", {"X-Zarvo-Password: " + hex(std::string(72, 'p')), "X-Zarvo-Filename: a.zip", "Content-Type: application/zip"}, zip, 201, nullptr},
      {"password of 73 bytes", {"X-Zarvo-Password: " + hex(std::string(73, 'p')), "X-Zarvo-Filename: a.zip", "Content-Type: application/zip"}, zip, 400, "Invalid filename or password."},
      {"password hex in upper case", {"X-Zarvo-Password: 4A4B", "X-Zarvo-Filename: a.zip", "Content-Type: application/zip"}, zip, 400, "Invalid filename or password."},
      {"password hex of odd length", {"X-Zarvo-Password: 414", "X-Zarvo-Filename: a.zip", "Content-Type: application/zip"}, zip, 400, "Invalid filename or password."},
      {"password with NUL", {"X-Zarvo-Password: 610062", "X-Zarvo-Filename: a.zip", "Content-Type: application/zip"}, zip, 400, "Invalid password."},
      {"ZIP with a wrong signature", {"X-Zarvo-Filename: a.zip", "Content-Type: application/zip"}, "PK\x03\x05" + zip.substr(4), 400, "Invalid or incomplete file."},
      {"PDF with a wrong signature", {"X-Zarvo-Filename-Hex: " + hex("a.pdf"), "Content-Type: application/pdf"}, "%PDX-" + pdf.substr(5), 400, "Invalid or incomplete file."},
  };
  // Counts the rows that expect success, not the replies, so an upload accepted by mistake also
  // upsets the file count below.
  std::size_t accepted = 0;
  for (const auto& c : cases) {
    const Fetched reply = upload(s, c.headers, c.body);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
    if (c.error) {
      EXPECT_EQ(error_of(reply), c.error) << c.what;
    } else {
      ++accepted;
    }
  }
  // Only the accepted uploads left files: one record and one data file each.
  const std::vector<std::string> names = files_in(s.storage());
  // Four rows are accepted, so eight files are expected. None of them has an attempts file, as
  // nothing was downloaded.
  EXPECT_EQ(names.size(), 2 * accepted) << ::testing::PrintToString(names);
}

TEST(ShareScript, RefusesABodyOverTheLimitByItsDeclaredLength) {
  const Script s = deploy("main");
  // One byte above the announced limit of 100000000.
  const Fetched reply = upload_zip(s, "big.zip", zip_bytes(100000001));
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(error_of(reply), "File size exceeds the server limit.");
  // Also holds when the folder was never created, as files_in() reads a missing folder as empty.
  EXPECT_TRUE(files_in(s.storage()).empty());
}

// Lets storing fail at three points: creating the data file, filling it, and writing the record
// once the data file is complete.
TEST(ShareScript, StorageFailuresLeaveNoFileBehind) {
  // Storage that the script may write into but not search: the data file cannot be created.
  const Script w = deploy("writeonly");
  const Fetched refused = upload_zip(w, "a.zip", zip_bytes(100));
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(error_of(refused), "Unable to store the file.");

  // A host whose files cannot grow past 3000 bytes (its own key, so its own storage folder).
  const Script s = deploy("main");
  // 5000 bytes do not fit under the 3000 of this host, so the stored file is shorter than the
  // upload and must be treated as incomplete.
  const Fetched too_big = upload_zip(s, "a.zip", zip_bytes(5000), "", "limited");
  EXPECT_EQ(too_big.status, 400);
  EXPECT_EQ(error_of(too_big), "Invalid or incomplete file.");
  // The data file fits, but the record with a long name in escaped JSON does not.
  std::string long_name;
  // 255 characters of four bytes plus ".pdf" give 1024 bytes, the longest name allowed. Escaped in
  // JSON each becomes a surrogate pair of 12 characters, so the name alone takes 3060 bytes in the
  // record.
  for (int i = 0; i < 255; ++i) long_name += "\xF0\x9F\x98\x80";
  const Fetched no_record = upload_pdf(s, long_name + ".pdf", pdf_bytes(1000), "pw", "limited");
  EXPECT_EQ(no_record.status, 503);
  EXPECT_EQ(error_of(no_record), "Unable to store the link.");
  // In the last case the data file was already complete, so the script has to delete it when the
  // record fails.
  EXPECT_TRUE(files_in(s.storage()).empty()) << ::testing::PrintToString(files_in(s.storage()));
  // The same host stores what fits.
  const std::string token = token_of(upload_zip(s, "small.zip", zip_bytes(1000), "", "limited"));
  EXPECT_EQ(download(s.url("limited"), token).body, zip_bytes(1000));
}

// Follows one ZIP from the reply through the stored files to the download, then a PDF whose name
// needs encoding.
TEST(ShareScript, UploadThenDownloadKeepsBytesAndName) {
  const Script s = deploy("main");
  const std::string zip = zip_bytes(200000);
  // Taken before the upload. The expiry must lie between this moment and the one after the reply,
  // each plus the lifetime, which allows for a clock tick in between.
  const std::time_t before = std::time(nullptr);
  const Fetched uploaded = upload_zip(s, "files_20250102030405.zip", zip);
  const std::string token = token_of(uploaded);
  // Stops here on a bad token, because the paths below are built from it.
  ASSERT_EQ(token.size(), 64u);
  expect_common_headers(uploaded, true);
  const Json reply = Json::parse(uploaded.body);
  EXPECT_EQ(uploaded.body, R"({"token":")" + token + R"(","expires":)" + std::to_string(reply.at("expires").get<long>()) + "}");
  EXPECT_GE(reply.at("expires").get<long>(), before + kTtl);
  EXPECT_LE(reply.at("expires").get<long>(), std::time(nullptr) + kTtl);

  // The record: compact JSON with the members in order; both files private to the owner.
  const fs::path record = s.storage() / (token + ".json");
  // Without a password the hash is null, and the type gives the extension of the data file beside
  // the record.
  EXPECT_EQ(read_file(record), R"({"name":"files_20250102030405.zip","expires":)" +
                                   std::to_string(reply.at("expires").get<long>()) + R"(,"hash":null,"type":"zip"})");
  EXPECT_EQ(file_mode(record), 0600u);
  EXPECT_EQ(file_mode(s.storage() / (token + ".zip")), 0600u);
  EXPECT_EQ(read_file(s.storage() / (token + ".zip")), zip);

  // The second pass shows that the first download did not use up the link.
  for (int i = 0; i < 2; ++i) {  // a link serves any number of downloads
    const Fetched got = download(s.url(), token);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, zip);
    EXPECT_EQ(got.header("Content-Type"), "application/zip");
    EXPECT_EQ(got.header("Content-Length"), std::to_string(zip.size()));
    EXPECT_EQ(got.header("Content-Disposition"),
              "attachment; filename=\"download.zip\"; filename*=UTF-8''files_20250102030405.zip");
    expect_common_headers(got, false);
  }

  const std::string pdf = pdf_bytes(70000);
  // Mixes blanks, a two-byte letter, parentheses and both kinds of quote, which would break a
  // header if they were copied in as they are.
  const std::string name = "Bericht \xC3\xA4 (1) ~\"x\"'.pdf";
  const std::string pdf_token = token_of(upload_pdf(s, name, pdf));
  // The record may escape the name in its JSON, but parsing it has to give back the same bytes.
  EXPECT_EQ(Json::parse(read_file(s.storage() / (pdf_token + ".json"))).at("name"), name);
  const Fetched got = download(s.url(), pdf_token);
  EXPECT_EQ(got.body, pdf);
  EXPECT_EQ(got.header("Content-Type"), "application/pdf");
  // The plain name is a fixed fallback; the real one is percent-encoded byte by byte. The blank
  // becomes %20, the umlaut %C3%A4, the double quote %22 and the apostrophe %27, while the tilde
  // stays.
  EXPECT_EQ(got.header("Content-Disposition"),
            "attachment; filename=\"download.pdf\"; filename*=UTF-8''Bericht%20%C3%A4%20%281%29%20~%22x%22%27.pdf");
}

// The password page: status, error line, the name escaped, and a style sheet allowed only by the
// nonce of its own reply.
void expect_password_page(const Fetched& page, long status, const std::string& escaped_name, const char* error) {
  // The caller passes the name already escaped, and null for `error` when the form is shown for
  // the first time.
  EXPECT_EQ(page.status, status);
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=UTF-8");
  EXPECT_NE(page.body.find("<title>Download shared file | Zarvo PDF</title>"), std::string::npos);
  EXPECT_NE(page.body.find("<p class=\"name\">" + escaped_name + "</p>"), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("Enter the download password provided by the sender."), std::string::npos);
  EXPECT_NE(page.body.find("<form method=\"post\">"), std::string::npos);
  EXPECT_NE(page.body.find("name=\"password\""), std::string::npos);
  EXPECT_NE(page.body.find("Download file"), std::string::npos);
  // The page has to work without scripts, which its policy would block anyway.
  EXPECT_EQ(page.body.find("<script"), std::string::npos);
  if (error) {
    EXPECT_NE(page.body.find(std::string("role=\"alert\">") + error + "</p>"), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("aria-invalid=\"true\""), std::string::npos);
  } else {
    EXPECT_EQ(page.body.find("role=\"alert\""), std::string::npos);
  }
  const std::string csp = page.header("Content-Security-Policy");
  const std::string prefix = "default-src 'none'; style-src 'nonce-";
  // Stops on another prefix, because the nonce is cut out by position: the 24 characters that
  // follow it.
  ASSERT_EQ(csp.rfind(prefix, 0), 0u) << csp;
  const std::string nonce = csp.substr(prefix.size(), 24);
  EXPECT_EQ(csp.substr(prefix.size() + 24), "'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
  // The style element must carry the nonce of the header; with a different one the browser would
  // ignore the styles.
  EXPECT_NE(page.body.find("<style nonce=\"" + nonce + "\">"), std::string::npos);
}

// Tries no password, two wrong ones and the right one. Two failures stay below the limit of five,
// so the last try is still examined.
TEST(ShareScript, PasswordProtectedLinkNeedsTheRightPassword) {
  const Script s = deploy("main");
  const std::string pdf = pdf_bytes(5000);
  const std::string password = "gr\xC3\xBCn & \"blau\"";
  const std::string token = token_of(upload_pdf(s, "<b>\"Q&A\"' x.pdf", pdf, password));
  const Json record = Json::parse(read_file(s.storage() / (token + ".json")));
  ASSERT_TRUE(record.at("hash").is_string());
  // This prefix marks a bcrypt hash made by PHP. Bcrypt uses at most 72 bytes of a password, which
  // fits the limit on uploads.
  EXPECT_EQ(record.at("hash").get<std::string>().rfind("$2y$", 0), 0u);
  EXPECT_EQ(record.at("hash").get<std::string>().find(password), std::string::npos);

  // Angle brackets, both quotes and the ampersand are all escaped, so the name cannot become
  // markup in the page.
  const std::string escaped = "&lt;b&gt;&quot;Q&amp;A&quot;&apos; x.pdf";
  expect_password_page(download(s.url(), token), 200, escaped, nullptr);
  expect_password_page(download(s.url(), token, "wrong"), 403, escaped, "Incorrect password. Please try again.");
  // 14 bytes of the right password and 72 more make 86, longer than any password an upload may
  // set. The reply must be the one for a wrong password, not an error of its own.
  expect_password_page(download(s.url(), token, password + std::string(72, 'x')), 403, escaped,
                       "Incorrect password. Please try again.");
  const Fetched got = download(s.url(), token, password);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, pdf);
}

// Failures are counted per link in a file beside the record. The fifth wrong password still gets
// 403, and the next try gets 429.
TEST(ShareScript, WrongPasswordsAreLimitedPerLink) {
  const Script s = deploy("main");
  const std::string token = token_of(upload_zip(s, "a.zip", zip_bytes(100), "right"));
  // Has the same password as the first link, so only the count of failures tells the two apart.
  const std::string other = token_of(upload_zip(s, "b.zip", zip_bytes(100), "right"));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(download(s.url(), token, "wrong").status, 403) << i;
  // The limit is reached: even the right password is not tried.
  const Fetched locked = download(s.url(), token, "right");
  EXPECT_EQ(locked.status, 429);
  EXPECT_NE(locked.body.find("Too many incorrect passwords. Try again later."), std::string::npos);
  // The lock lasts 900 seconds from the stored time. The lower bound leaves room for the time the
  // five tries took.
  const int retry_after = std::stoi(locked.header("Retry-After"));
  EXPECT_GT(retry_after, 800);
  EXPECT_LE(retry_after, 900);
  // A plain GET tries no password, so the lock does not apply to it.
  EXPECT_EQ(download(s.url(), token).status, 200) << "the form stays reachable";
  // Another link is not affected.
  EXPECT_EQ(download(s.url(), other, "right").body, zip_bytes(100));
  // Once the lock period has passed the right password works again.
  const fs::path attempts = s.storage() / (token + ".attempts");
  const Json count = Json::parse(read_file(attempts));
  // Still five after the refused sixth try, so tries during the lock are not counted.
  EXPECT_EQ(count.at("failures"), 5);
  // Moves the start of the lock to 901 seconds ago, one second past its length, in place of a real
  // wait.
  write_file(attempts, Json{{"failures", 5}, {"since", std::time(nullptr) - 901}}.dump());
  EXPECT_EQ(download(s.url(), token, "right").body, zip_bytes(100));
}

// All reasons for a dead link get the same page and status, so the reply does not tell whether a
// token ever existed.
TEST(ShareScript, UnavailableLinksAnswerThePageWithoutAKey) {
  const Script s = deploy("main");
  const std::string expired = token_of(upload_zip(s, "a.zip", zip_bytes(100)));
  const std::string no_data = token_of(upload_zip(s, "b.zip", zip_bytes(100)));
  const std::string wrong_type = token_of(upload_zip(s, "c.zip", zip_bytes(100)));
  const fs::path expired_record = s.storage() / (expired + ".json");
  Json record = Json::parse(read_file(expired_record));
  record["expires"] = std::time(nullptr);  // refused from the second it is reached
  write_file(expired_record, record.dump());
  // Leaves a record without its data, so the script has to look for the file before it starts a
  // download reply.
  fs::remove(s.storage() / (no_data + ".zip"));
  record = Json::parse(read_file(s.storage() / (wrong_type + ".json")));
  record["type"] = "pdf";  // names a data file that does not exist
  write_file(s.storage() / (wrong_type + ".json"), record.dump());

  // Covers an empty and a short token, one in upper case, a well-formed one that was never given
  // out, the three damaged links, and a parameter sent both as text and as a list.
  for (const std::string& query :
       {std::string(""), std::string("abc"), ascii_upper(expired), std::string(64, '0'), expired, no_data, wrong_type,
        expired + "&download[]=1"}) {
    const Fetched page = fetch({s.url() + "?download=" + query, "GET", {}, std::nullopt});
    EXPECT_EQ(page.status, 404) << query;
    EXPECT_NE(page.body.find("<title>Link unavailable | Zarvo PDF</title>"), std::string::npos) << query;
    EXPECT_NE(page.body.find("This link may have expired. Ask the sender for a new link."), std::string::npos);
    // A dead link must not ask for a password.
    EXPECT_EQ(page.body.find("<form"), std::string::npos);
  }
  // PHP turns this parameter into an array, which has to end on the same status and not in a type
  // error.
  const Fetched listed = fetch({s.url() + "?download[]=" + expired, "GET", {}, std::nullopt});
  EXPECT_EQ(listed.status, 404);

  const std::string good = token_of(upload_zip(s, "d.zip", zip_bytes(100)));
  // The link is valid, so the method alone is refused; the download below shows that the file was
  // not touched.
  const Fetched deleted = fetch({s.url() + "?download=" + good, "DELETE", {}, std::nullopt});
  EXPECT_EQ(deleted.status, 405);
  EXPECT_EQ(error_of(deleted), "Method not allowed.");
  EXPECT_EQ(download(s.url(), good).body, zip_bytes(100));
}

// There is no timer: each request clears out old uploads first, so any later visit to the script
// removes what has expired.
TEST(ShareScript, ExpiredUploadsAreRemovedByAnyRequest) {
  const Script s = deploy("main");
  const std::string old_one = token_of(upload_zip(s, "a.zip", zip_bytes(100), "pw"));
  const std::string old_two = token_of(upload_pdf(s, "b.pdf", pdf_bytes(100)));
  const std::string fresh = token_of(upload_zip(s, "c.zip", zip_bytes(100)));
  EXPECT_EQ(download(s.url(), old_one, "wrong").status, 403);  // leaves an attempts record
  // Five seconds past the lifetime, so the files count as expired without depending on the exact
  // second.
  const std::time_t long_ago = std::time(nullptr) - kTtl - 5;
  // Only the file time of the record changes, while its "expires" member still lies in the future,
  // so the sweep goes by the modification time.
  set_mtime(s.storage() / (old_one + ".json"), long_ago);
  // The sweep may delete only names that it could have made itself. A foreign file must survive
  // however old it is, and so must the name in upper case written below.
  write_file(s.storage() / "notes.txt", "kept");
  set_mtime(s.storage() / "notes.txt", long_ago);
  write_file(s.storage() / (ascii_upper(fresh) + ".json"), "{}");
  set_mtime(s.storage() / (ascii_upper(fresh) + ".json"), long_ago);

  // A check request sweeps.
  EXPECT_EQ(check(s).status, 200);
  // The record, the data and the attempts file of the first link are gone together. The second
  // link stays, as its record has not been aged yet.
  std::vector<std::string> expected = {ascii_upper(fresh) + ".json", fresh + ".json", fresh + ".zip", "notes.txt",
                                       old_two + ".json", old_two + ".pdf"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files_in(s.storage()), expected);

  // So does a download of another link.
  set_mtime(s.storage() / (old_two + ".json"), long_ago);
  // The aged record belongs to another link than the one fetched, and that link must still be
  // served.
  EXPECT_EQ(download(s.url(), fresh).status, 200);
  // The PDF goes with its record although its own file time is recent.
  expected = {ascii_upper(fresh) + ".json", fresh + ".json", fresh + ".zip", "notes.txt"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files_in(s.storage()), expected);
}

TEST(ShareScript, StorageSettingOutsideTheWebRootIsUsed) {
  // ZARVO_ZIP_STORAGE takes the place of the folder beside the web root.
  const Script s = deploy("readonly");
  // Normally read-only, which another test relies on for its 503, so it is opened just for this
  // upload.
  const fs::path store = peers::site_dir("readonly") / "store";
  ::chmod(store.c_str(), 0700);
  const std::string token = token_of(upload_zip(s, "a.zip", zip_bytes(100)));
  ::chmod(store.c_str(), 0500);
  // Mode 0500 is back by now; it still lets the owner look up names, so the file can be found.
  EXPECT_TRUE(fs::exists(store / (token + ".zip")));
  // The default folder must not appear as well, or uploads could end up in two places.
  EXPECT_FALSE(fs::exists(s.storage()));
}

}  // namespace
}  // namespace zarvo::share::test
