// Records: the compact writer's exact bytes (frozen, since the anti-rollback store keeps their
// digest) and the readers' rules.
#include <gtest/gtest.h>

#include "src/update_protocol/records.h"
#include "src/update_protocol/strict_json.h"
#include "tests/update_protocol/support/scratch_dir.h"

namespace zarvo::testing {
namespace {

using namespace zarvo::update;

Manifest golden_manifest() {
  Manifest m;
  m.schemaVersion = 1;
  m.iss = "urn:zarvo:desktop-updates:development";
  m.aud = "ZARUROZI-DESKTOP";
  m.environment = "development";
  m.channel = "preview";
  m.product = "ZARUROZI";
  m.platform = "windows-x64";
  m.sequence = 18446744073709551615ull;
  m.version = "1.0.5";
  m.notes = std::string("a\"b\\c/d\b\f\n\r\t\x01\x1f\x7f \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  m.package = {"https://h.test/p?a=1&b=2", "ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789", 2147483648ull};
  m.iat = 0;
  m.exp = 4102444800ull;
  return m;
}

TEST(ManifestWriter, GoldenBytesWithoutDelivery) {
  const std::string expected =
      std::string(R"({"schemaVersion":1,"iss":"urn:zarvo:desktop-updates:development","aud":"ZARUROZI-DESKTOP",)") +
      R"("environment":"development","channel":"preview","product":"ZARUROZI","platform":"windows-x64",)" +
      R"("sequence":18446744073709551615,"version":"1.0.5",)" +
      R"("notes":"a\"b\\c/d\b\f\n\r\t\u0001\u001f)" + "\x7f \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"," +
      R"("package":{"url":"https://h.test/p?a=1&b=2","sha256":"ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789","bytes":2147483648},)" +
      R"("iat":0,"exp":4102444800})";
  EXPECT_EQ(write_manifest(golden_manifest()), expected);
}

TEST(ManifestWriter, GoldenBytesWithDeliveryAndDigest) {
  Manifest m = golden_manifest();
  m.notes = "Release notes.";
  Delivery d;
  d.baseVersion = "1.0.3";
  d.baseId = std::string(64, 'f');
  d.baseFiles = {{"java/bin/java.exe", 1, std::string(64, '0')}, {"webview2-fixed/a b.dll", 536870912, std::string(64, 'E')}};
  d.baseFull = {"1.0.3", {"https://h.test/full", std::string(64, '1'), 1}};
  d.patch = {"https://h.test/patch", std::string(64, '2'), 3};
  m.delivery = d;
  const std::string expected =
      std::string(R"({"schemaVersion":1,"iss":"urn:zarvo:desktop-updates:development","aud":"ZARUROZI-DESKTOP",)") +
      R"("environment":"development","channel":"preview","product":"ZARUROZI","platform":"windows-x64",)" +
      R"("sequence":18446744073709551615,"version":"1.0.5","notes":"Release notes.",)" +
      R"("package":{"url":"https://h.test/p?a=1&b=2","sha256":"ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789","bytes":2147483648},)" +
      R"("iat":0,"exp":4102444800,)" + R"("delivery":{"baseVersion":"1.0.3","baseId":")" + std::string(64, 'f') +
      R"(","baseFiles":[{"path":"java/bin/java.exe","bytes":1,"sha256":")" + std::string(64, '0') +
      R"("},{"path":"webview2-fixed/a b.dll","bytes":536870912,"sha256":")" + std::string(64, 'E') +
      R"("}],"baseFull":{"version":"1.0.3","package":{"url":"https://h.test/full","sha256":")" + std::string(64, '1') +
      R"(","bytes":1}},"patch":{"url":"https://h.test/patch","sha256":")" + std::string(64, '2') + R"(","bytes":3}}})";
  const std::string written = write_manifest(m);
  EXPECT_EQ(written, expected);
  // The digest the anti-rollback store keeps for this manifest.
  EXPECT_EQ(sha256_of(written), "a2b7ee1000dc2909ba90657388b6a6ec640fc787202141fb3d791b3f31420191");
}

TEST(ManifestReader, RoundTripAndNullDelivery) {
  Manifest m = golden_manifest();
  auto read = read_manifest_text(write_manifest(m));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value(), m);

  OrderedJson with_null = to_json(m);
  with_null["delivery"] = nullptr;
  auto read_null = read_manifest(with_null);
  ASSERT_TRUE(read_null.ok());
  EXPECT_FALSE(read_null->delivery.has_value());
  EXPECT_EQ(write_manifest(read_null.value()).find("delivery"), std::string::npos);
}

TEST(RecordReaders, RefuseWhatTheRecordsDoNotAllow) {
  struct Case {
    const char* json;
    bool accepted;
  };
  const Case file_hash_cases[] = {
      {R"({"path":"java/a","bytes":1,"sha256":"x"})", true},
      {R"({"sha256":"x","bytes":1,"path":"java/a"})", true},  // order is free when reading
      {R"({"path":"java/a","bytes":1})", false},
      {R"({"path":"java/a","bytes":1,"sha256":"x","extra":null})", false},
      {R"({"path":"java/a","bytes":-1,"sha256":"x"})", false},
      {R"({"path":"java/a","bytes":1.5,"sha256":"x"})", false},
      {R"({"path":"java/a","bytes":"1","sha256":"x"})", false},
      {R"({"path":null,"bytes":1,"sha256":"x"})", false},
      {R"(["java/a",1,"x"])", false},
  };
  for (const auto& c : file_hash_cases) {
    SCOPED_TRACE(c.json);
    auto parsed = parse_json_strict(c.json);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(read_file_hash(*parsed).ok(), c.accepted);
  }
}

TEST(StrictJson, RefusesDuplicatesAtAnyDepth) {
  EXPECT_TRUE(parse_json_strict(R"({"a":{"b":1,"c":2},"d":[{"b":1},{"b":2}]})").has_value());
  EXPECT_FALSE(parse_json_strict(R"({"a":1,"a":1})").has_value());
  EXPECT_FALSE(parse_json_strict(R"({"a":{"b":1,"b":2}})").has_value());
  EXPECT_FALSE(parse_json_strict(R"([{"b":1,"b":2}])").has_value());
  // Members with the same name in sibling objects are not duplicates.
  EXPECT_TRUE(parse_json_strict(R"([{"b":1},{"b":1}])").has_value());
  EXPECT_FALSE(parse_json_strict(R"({"a":1} x)").has_value());
  EXPECT_FALSE(parse_json_strict("{\"a\":\"\xC3\"}").has_value());  // invalid UTF-8 in a string
}

TEST(UpdateModeAndPhase, ExactTexts) {
  EXPECT_EQ(update_mode_text(UpdateMode::FullUpdate), "fullUpdate");
  EXPECT_EQ(update_mode_text(UpdateMode::Patch), "patch");
  EXPECT_EQ(update_mode_text(UpdateMode::FullThenPatch), "fullThenPatch");
  EXPECT_EQ(parse_update_mode("fullThenPatch"), UpdateMode::FullThenPatch);
  EXPECT_FALSE(parse_update_mode("Patch").has_value());
  EXPECT_EQ(parse_update_phase("base"), UpdatePhase::Base);
  EXPECT_EQ(parse_update_phase("patch"), UpdatePhase::Patch);
  EXPECT_EQ(parse_update_phase("full"), UpdatePhase::Full);
  EXPECT_FALSE(parse_update_phase("Full").has_value());
  EXPECT_FALSE(parse_update_phase("").has_value());
  EXPECT_EQ(update_phase_text(UpdatePhase::Full), "full");
}

}  // namespace
}  // namespace zarvo::testing
