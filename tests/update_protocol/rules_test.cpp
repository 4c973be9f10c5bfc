// The pure rules: versions, URLs, packages, record paths, base files and the route choice.
#include <gtest/gtest.h>

#include "src/update_protocol/error_codes.h"
#include "src/update_protocol/https_url.h"
#include "src/update_protocol/manifest_rules.h"
#include "src/update_protocol/record_path.h"
#include "src/update_protocol/update_mode.h"
#include "src/update_protocol/version.h"
#include "tests/update_protocol/support/token_builder.h"

namespace zarvo::testing {
namespace {

using namespace zarvo::update;

TEST(ParseVersion, Cases) {
  struct Case {
    const char* text;
    bool ok;
    Version expected;
  };
  const Case cases[] = {
      {"1.0.4", true, {1, 0, 4}},
      {"01.0.4", true, {1, 0, 4}},
      {"+1.0.4", true, {1, 0, 4}},
      {"4294967295.0.0", true, {4294967295u, 0, 0}},
      {"1.0", false, {}},
      {"1.0.4.0", false, {}},
      {"1..4", false, {}},
      {"", false, {}},
      {" 1.0.4", false, {}},
      {"1.0.4 ", false, {}},
      {"-1.0.4", false, {}},
      {"1.0.-4", false, {}},
      {"++1.0.4", false, {}},
      {"+.0.4", false, {}},
      {"4294967296.0.0", false, {}},
      {"1.0.4x", false, {}},
      {"1.0.", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = parse_version(c.text);
    EXPECT_EQ(v.ok(), c.ok);
    if (c.ok && v.ok()) {
      EXPECT_EQ(v.value(), c.expected);
    } else if (!v.ok()) {
      EXPECT_EQ(v.error(), codes::kManifestInvalid);
    }
  }
  EXPECT_LT(parse_version("1.0.10").value(), parse_version("1.1.0").value());
  EXPECT_LT(parse_version("1.9.9").value(), parse_version("2.0.0").value());
  EXPECT_EQ(version_text({1, 0, 4}), "1.0.4");
}

TEST(ValidateHttpsUrl, Cases) {
  const std::pair<const char*, bool> cases[] = {
      {"https://downloads.example.test/a.exe", true},
      {"https://downloads.example.test:8443/a.exe?x=1&y=2", true},
      {"HTTPS://downloads.example.test/a.exe", true},
      {"https://[::1]/a", true},
      {"http://downloads.example.test/a.exe", false},
      {"ftp://downloads.example.test/a.exe", false},
      {"https://user@downloads.example.test/a.exe", false},
      {"https://user:secret@downloads.example.test/a.exe", false},
      {"https://:secret@downloads.example.test/a.exe", false},
      {"https://downloads.example.test/a.exe#part", false},
      {"https://downloads.example.test/a.exe#", false},
      {"https://", false},
      {"https://exa mple.test/", false},
      {"https://downloads.example.test:99999/", false},
      {"downloads.example.test/a.exe", false},
      {"", false},
  };
  for (const auto& [url, ok] : cases) {
    SCOPED_TRACE(url);
    auto result = validate_https_url(url);
    EXPECT_EQ(result.ok(), ok);
    if (!result.ok()) {
      EXPECT_EQ(result.error(), codes::kUrlInvalid);
    }
  }
}

TEST(ValidatePackage, SizeDigestAndUrl) {
  const std::string digest(64, 'a');
  struct Case {
    Package package;
    const char* expected;
  };
  const Case cases[] = {
      {{"https://h.test/a", digest, 1}, nullptr},
      {{"https://h.test/a", digest, 2147483648ull}, nullptr},
      {{"https://h.test/a", std::string(64, 'F'), 5}, nullptr},
      {{"https://h.test/a", digest, 2147483649ull}, codes::kManifestInvalid},
      {{"https://h.test/a", digest, 0}, codes::kManifestInvalid},
      {{"https://h.test/a", std::string(63, 'a'), 5}, codes::kManifestInvalid},
      {{"https://h.test/a", std::string(65, 'a'), 5}, codes::kManifestInvalid},
      {{"https://h.test/a", std::string(63, 'a') + "g", 5}, codes::kManifestInvalid},
      {{"http://h.test/a", digest, 0}, codes::kUrlInvalid},  // the URL is checked first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package.url + " " + std::to_string(c.package.bytes) + " " + c.package.sha256);
    auto result = validate_package(c.package);
    if (c.expected == nullptr) {
      EXPECT_TRUE(result.ok());
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.expected);
    }
  }
}

TEST(RecordPath, Cases) {
  const std::pair<std::string, bool> cases[] = {
      {"a/b.txt", true},
      {"java/bin/java.exe", true},
      {".hidden", true},
      {"COM10", true},
      {"notices/read me_1-2.txt", true},
      {std::string(239, 'a'), true},
      {"", false},
      {"/a", false},
      {"a/", false},
      {"a//b", false},
      {".", false},
      {"a/./b", false},
      {"a/../b", false},
      {"a\\b", false},
      {"C:/a", false},
      {"a/b ", false},
      {"a./b", false},
      {"a+b", false},
      {"con", false},
      {"Con.txt", false},
      {"lpt1.log", false},
      {"a/COM9/b", false},
      {"aux", false},
      {"nul.tar.gz", false},
      {std::string("a\0b", 3), false},
      {std::string(240, 'a'), false},
      {"caf\xC3\xA9", false},
  };
  for (const auto& [path, ok] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(is_valid_record_path(path), ok);
  }
}

TEST(ValidateBaseFiles, Cases) {
  const std::string digest(64, 'a');
  auto entry = [&digest](std::string path, std::uint64_t bytes = 10) { return FileHash{std::move(path), bytes, digest}; };
  std::vector<FileHash> sixty_four;
  for (int i = 0; i < 64; ++i) sixty_four.push_back(entry("java/f" + std::to_string(i)));
  std::vector<FileHash> sixty_five = sixty_four;
  sixty_five.push_back(entry("java/f64"));

  struct Case {
    const char* name;
    std::vector<FileHash> files;
    bool ok;
  };
  const Case cases[] = {
      {"one entry", {entry("java/bin/java.exe")}, true},
      {"three prefixes", {entry("java/a"), entry("veraPDF-1.30.3/b"), entry("webview2-fixed/c")}, true},
      {"64 entries", sixty_four, true},
      {"no entries", {}, false},
      {"65 entries", sixty_five, false},
      {"duplicate ignoring case", {entry("java/A.txt"), entry("java/a.TXT")}, false},
      {"prefix in another case", {entry("Java/bin/java.exe")}, false},
      {"java/ alone", {entry("java/")}, false},
      {"outside the tool folders", {entry("notices/a.txt")}, false},
      {"entry of 2^29 bytes", {entry("java/a", 1ull << 29)}, true},
      {"entry of 2^29 + 1 bytes", {entry("java/a", (1ull << 29) + 1)}, false},
      {"entry of 0 bytes", {entry("java/a", 0)}, false},
      {"total of 2^30", {entry("java/a", 1ull << 29), entry("java/b", 1ull << 29)}, true},
      {"total of 2^30 + 1", {entry("java/a", 1ull << 29), entry("java/b", 1ull << 29), entry("java/c", 1)}, false},
      {"bad digest", {FileHash{"java/a", 1, std::string(64, 'z')}}, false},
      {"path breaking the record rule", {entry("java/a+b")}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = validate_base_files(c.files);
    EXPECT_EQ(result.ok(), c.ok);
    if (!result.ok()) {
      EXPECT_EQ(result.error(), codes::kManifestInvalid);
    }
  }
  // A running total that overflows 64 bits is refused before the size rule could hide it.
  EXPECT_FALSE(validate_base_files({entry("java/a", UINT64_MAX), entry("java/b", 2)}).ok());
}

TEST(ChooseUpdateMode, Routes) {
  Manifest manifest;
  manifest.version = "1.0.5";
  manifest.delivery = Delivery{};
  manifest.delivery->baseVersion = "1.0.3";
  struct Case {
    const char* installed;
    bool match;
    bool force;
    const char* expected;
  };
  const Case cases[] = {
      {"1.0.2", false, false, "fullThenPatch"},
      {"1.0.2", true, false, "fullThenPatch"},
      {"1.0.3", true, false, "patch"},
      {"1.0.3", false, false, "fullUpdate"},
      {"1.0.4", true, false, "patch"},
      {"1.0.4", false, false, "fullUpdate"},
      {"1.0.5", true, false, "fullUpdate"},
      {"1.0.6", true, false, "fullUpdate"},
      {"1.0.2", true, true, "fullUpdate"},
      {"1.0.4", true, true, "fullUpdate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.installed) + (c.match ? " match" : "") + (c.force ? " force" : ""));
    auto mode = choose_update_mode(manifest, c.installed, c.match, c.force);
    ASSERT_TRUE(mode.ok());
    EXPECT_EQ(update_mode_text(mode.value()), c.expected);
  }
  // The installed version is parsed first, also with force full.
  auto bad = choose_update_mode(manifest, "1.0", true, true);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), codes::kManifestInvalid);
  // Without a delivery every parsable installed version gets the full installer.
  Manifest full_only;
  full_only.version = "1.0.5";
  EXPECT_EQ(choose_update_mode(full_only, "1.0.2", true, false).value(), UpdateMode::FullUpdate);
  // An unparsable base version in the delivery is reported.
  manifest.delivery->baseVersion = "x";
  EXPECT_EQ(choose_update_mode(manifest, "1.0.4", true, false).error(), codes::kManifestInvalid);
}

}  // namespace
}  // namespace zarvo::testing
