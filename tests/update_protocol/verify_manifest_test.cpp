// verify_manifest: every step fails with its own code, in the documented order.
#include <gtest/gtest.h>

#include <functional>

#include "src/update_protocol/error_codes.h"
#include "src/update_protocol/records.h"
#include "src/update_protocol/verify_manifest.h"
#include "tests/update_protocol/support/token_builder.h"

namespace zarvo::testing {
namespace {

using update::Manifest;
namespace codes = update::codes;

// These tests build one token per case, hand it to verify_manifest with a matching configuration,
// and compare the error code or the manifest that comes back. A TokenSpec starts as an acceptable
// token; a case changes its header, claims, signer, finished text or configuration, and token()
// then assembles and signs the result. The table covers the checks one by one, with a few cases
// that hold two faults to show which check comes first. The remaining tests look at the returned
// claims, at a trailing newline and at how often the clock is read. Time is fixed at kNow, so the
// window cases are exact to the second.
constexpr std::uint64_t kNow = kTestNow;

// One token under construction: raw header and claims text, how it is signed, and the
// configuration that verifies it.
struct TokenSpec {
  // The defaults together form a token that is accepted, as the first table row confirms, so a
  // refusal comes from what the case changed.
  std::string header = token_header("zarvo-update+jwt");
  OrderedJson claims = valid_manifest_claims(kNow, true);
  // Needed for text that a JSON object cannot hold or would not write, such as a member given
  // twice, 7e0 or a cut-off object. Empty means "not set", so an empty claims text cannot be
  // expressed this way.
  std::string raw_claims;  // when set, used instead of claims.dump()
  enum class Signer { Maker, Other, HmacWithPublicKey, None } signer = Signer::Maker;
  // Runs after signing, so the signature still covers the text from before the change.
  std::function<std::string(std::string)> tamper;  // applied to the finished token
  update::ProtocolConfig config = test_protocol_config(kNow);

  // Picks the claims text, signs it together with the header, and applies tamper last. The
  // header's alg plays no part in choosing the signer, so a case can make the two disagree.
  std::string token() const {
    const std::string claims_text = raw_claims.empty() ? claims.dump() : raw_claims;
    std::string out;
    switch (signer) {
      case Signer::Maker:
        out = sign_rs256(maker_key(), header, claims_text);
        break;
      case Signer::Other:
        out = sign_rs256(other_key(), header, claims_text);
        break;
      case Signer::HmacWithPublicKey:
        // The HMAC secret is the PEM text of the public key, the very text a verifier holds, so
        // the signature would match if that text were used as an HMAC secret.
        out = sign_hs256(maker_key().public_pem, header, claims_text);
        break;
      case Signer::None:
        // The last dot stays, so the token still has three parts with an empty signature and is
        // not refused merely for its shape.
        out = b64url(header) + "." + b64url(claims_text) + ".";
        break;
    }
    return tamper ? tamper(out) : out;
  }
};

// Inserts `extra` right after the opening brace of the first object that starts with `anchor`.
std::string insert_after(std::string text, const std::string& anchor, const std::string& extra) {
  const auto at = text.find(anchor);
  // Without this stop a renamed member would leave the claims unchanged, and the case would be
  // testing an ordinary token.
  if (at == std::string::npos) throw std::runtime_error("anchor not found: " + anchor);
  // The added text brings its own trailing comma and lands before the existing members, so a
  // repeated member appears first with the added value and later with the original one.
  text.insert(at + anchor.size(), extra);
  return text;
}

// One table row: change edits a fresh TokenSpec before the token is built, so it may set the
// configuration as well as the token.
struct Case {
  const char* name;
  std::function<void(TokenSpec&)> change;
  const char* expected;  // nullptr: accepted
};

// The table is built on first use and then shared. Limits are mostly tested in pairs, the last
// accepted value beside the first refused one, such as iat 60 and 61 seconds ahead or notes of
// 16000 and 16001 bytes. Oversized numbers are chosen to expose narrowing: 4294967297 is 2^32 + 1
// and would wrap to 1 in 32 bits.
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"valid with delivery", [](TokenSpec&) {}, nullptr},
      {"valid without delivery", [](TokenSpec& t) { t.claims.erase("delivery"); }, nullptr},
      {"null delivery is none", [](TokenSpec& t) { t.claims["delivery"] = nullptr; }, nullptr},
      {"unknown manifest member is skipped", [](TokenSpec& t) { t.claims["extra"] = {1, {{"x", true}}}; }, nullptr},
      {"other header members are ignored",
       [](TokenSpec& t) { t.header = R"({"alg":"RS256","kid":"zarurozi-update-dev-20261029-01","typ":"zarvo-update+jwt","cty":"x"})"; },
       nullptr},

      // The token's shape: three parts, and a header that decodes.
      {"two parts only", [](TokenSpec& t) { t.tamper = [](std::string s) { return s.substr(0, s.rfind('.')); }; },
       codes::kSignatureInvalid},
      {"four parts", [](TokenSpec& t) { t.tamper = [](std::string s) { return s + ".AA"; }; }, codes::kSignatureInvalid},
      {"header with base64 padding",
       [](TokenSpec& t) { t.tamper = [](const std::string& s) {
         // The padding goes at the end of the header part, before its dot, so the token keeps
         // three parts and only the encoding of the first is out of form.
         const std::size_t dot = s.find('.');
         return s.substr(0, dot) + "=" + s.substr(dot);
       }; },
       codes::kSignatureInvalid},
      {"header in the standard base64 alphabet",
       [](TokenSpec& t) {
         // The character > is 0x3E, whose low six bits are 62, written "-" in base64url. Three in
         // a row guarantee that one of them ends a three-byte group, so the encoded header holds a
         // "-" wherever the text before it ends.
         t.header = R"({"alg":"RS256","kid":"zarurozi-update-dev-20261029-01","typ":"zarvo-update+jwt","x":">>>"})";
         t.tamper = [](std::string s) {
           const std::string before = s;
           // The loop stops at the first dot, so claims and signature keep their URL-safe letters
           // and only the header part changes alphabet.
           for (std::size_t i = 0; i < s.find('.'); ++i) {
             if (s[i] == '-') s[i] = '+';
             if (s[i] == '_') s[i] = '/';
           }
           // Guards the case itself: if the header text were edited so that no such character came
           // out, the token would still be valid and the row would prove nothing.
           if (s == before) throw std::logic_error("header holds no URL-safe character to change");
           return s;
         };
       },
       codes::kSignatureInvalid},
      {"header is not JSON", [](TokenSpec& t) { t.header = "{alg:RS256}"; }, codes::kSignatureInvalid},
      {"header is a JSON array", [](TokenSpec& t) { t.header = "[]"; }, codes::kSignatureInvalid},
      {"header names alg twice",
       [](TokenSpec& t) { t.header = R"({"alg":"HS256","alg":"RS256","kid":"zarurozi-update-dev-20261029-01","typ":"zarvo-update+jwt"})"; },
       codes::kSignatureInvalid},

      // The header's algorithm, key id and type.
      {"alg none without signature",
       [](TokenSpec& t) {
         // Header and signature agree here: the header says none and the signature part is empty.
         // Refusal therefore has to come from the accepted algorithm being fixed, not from a
         // mismatch between the two.
         t.header = token_header("zarvo-update+jwt", "none");
         t.signer = TokenSpec::Signer::None;
       },
       codes::kSignatureInvalid},
      {"HS256 keyed with the public key",
       [](TokenSpec& t) {
         // The header names the algorithm that really made the signature, so a verifier that let
         // the header choose would find a match. The next row keeps the RS256 header over the same
         // kind of signature, which leaves the refusal to the RSA check.
         t.header = token_header("zarvo-update+jwt", "HS256");
         t.signer = TokenSpec::Signer::HmacWithPublicKey;
       },
       codes::kSignatureInvalid},
      {"RS256 header over an HMAC keyed with the public key",
       [](TokenSpec& t) { t.signer = TokenSpec::Signer::HmacWithPublicKey; }, codes::kSignatureInvalid},
      {"alg in lower case", [](TokenSpec& t) { t.header = token_header("zarvo-update+jwt", "rs256"); },
       codes::kSignatureInvalid},
      {"typ differs in case", [](TokenSpec& t) { t.header = token_header("Zarvo-Update+JWT"); }, codes::kSignatureInvalid},
      {"patch token type", [](TokenSpec& t) { t.header = token_header("zarvo-patch+jwt"); }, codes::kSignatureInvalid},
      {"kid missing", [](TokenSpec& t) { t.header = R"({"alg":"RS256","typ":"zarvo-update+jwt"})"; },
       codes::kSignatureInvalid},
      {"kid of another key",
       [](TokenSpec& t) { t.header = R"({"alg":"RS256","kid":"zarurozi-update-dev-20261029-02","typ":"zarvo-update+jwt"})"; },
       codes::kSignatureInvalid},
      {"typ missing", [](TokenSpec& t) { t.header = R"({"alg":"RS256","kid":"zarurozi-update-dev-20261029-01"})"; },
       codes::kSignatureInvalid},
      {"header asks for an embedded key",
       [](TokenSpec& t) {
         // The header carries a key of its own while the second key signs, so the row holds only
         // if the key comes from the configuration and not from the token.
         t.header = R"({"alg":"RS256","kid":"zarurozi-update-dev-20261029-01","typ":"zarvo-update+jwt","jwk":{"kty":"RSA"}})";
         t.signer = TokenSpec::Signer::Other;
       },
       codes::kSignatureInvalid},

      // The compiled verification key, checked after the header and before the signature.
      {"unusable verification key", [](TokenSpec& t) { t.config.verification_key_pem = "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----"; },
       codes::kConfigInvalid},
      {"bad header wins over unusable key",
       [](TokenSpec& t) {
         // Two faults at once with different codes: the HS256 header gives kSignatureInvalid and
         // the key kConfigInvalid. Getting the first shows that the header is judged before the
         // key is loaded.
         t.config.verification_key_pem = "not a key";
         t.header = token_header("zarvo-update+jwt", "HS256");
       },
       codes::kSignatureInvalid},

      // The signature, the claims record and the registered claims.
      {"signed with a second key", [](TokenSpec& t) { t.signer = TokenSpec::Signer::Other; }, codes::kSignatureInvalid},
      {"claims changed after signing",
       [](TokenSpec& t) {
         // Puts new claims between the original header and signature. The new claims are well
         // formed and differ only in version, so nothing but the signature can give the change
         // away.
         t.tamper = [](std::string s) {
           const auto first = s.find('.');
           const auto second = s.find('.', first + 1);
           OrderedJson changed = valid_manifest_claims(kNow, true);
           changed["version"] = "9.9.9";
           // The first piece ends with the first dot and the last piece begins with the second, so
           // the joined text needs no dots added.
           return s.substr(0, first + 1) + b64url(changed.dump()) + s.substr(second);
         };
       },
       codes::kSignatureInvalid},
      {"signature truncated", [](TokenSpec& t) { t.tamper = [](std::string s) { return s.substr(0, s.size() - 4); }; },
       codes::kSignatureInvalid},
      {"claims not JSON", [](TokenSpec& t) { t.raw_claims = "{\"schemaVersion\":1,"; }, codes::kSignatureInvalid},
      {"claims are an array", [](TokenSpec& t) { t.raw_claims = "[1]"; }, codes::kSignatureInvalid},
      {"manifest member given twice",
       [](TokenSpec& t) { t.raw_claims = insert_after(t.claims.dump(), "{", R"("version":"1.0.9",)"); },
       codes::kSignatureInvalid},
      {"package member given twice",
       [](TokenSpec& t) { t.raw_claims = insert_after(t.claims.dump(), R"("package":{)", R"("bytes":5,)"); },
       codes::kSignatureInvalid},
      {"file hash member given twice",
       [](TokenSpec& t) { t.raw_claims = insert_after(t.claims.dump(), R"("baseFiles":[{)", R"("path":"java/x",)"); },
       codes::kSignatureInvalid},
      {"unknown member in package", [](TokenSpec& t) { t.claims["package"]["size"] = 1; }, codes::kSignatureInvalid},
      {"unknown member in file hash", [](TokenSpec& t) { t.claims["delivery"]["baseFiles"][0]["mode"] = 1; },
       codes::kSignatureInvalid},
      {"unknown member in delivery", [](TokenSpec& t) { t.claims["delivery"]["notes"] = "x"; }, codes::kSignatureInvalid},
      {"unknown member in baseFull", [](TokenSpec& t) { t.claims["delivery"]["baseFull"]["x"] = 1; },
       codes::kSignatureInvalid},
      {"required member missing", [](TokenSpec& t) { t.claims.erase("notes"); }, codes::kSignatureInvalid},
      {"package missing", [](TokenSpec& t) { t.claims.erase("package"); }, codes::kSignatureInvalid},
      {"string where a number belongs", [](TokenSpec& t) { t.claims["sequence"] = "7"; }, codes::kSignatureInvalid},
      {"number where a string belongs", [](TokenSpec& t) { t.claims["version"] = 105; }, codes::kSignatureInvalid},
      {"negative number", [](TokenSpec& t) { t.claims["sequence"] = -1; }, codes::kSignatureInvalid},
      {"number with a fraction",
       [](TokenSpec& t) {
         // Edits the dumped text because the spelling of the number is what counts. The search
         // text "sequence":7, with its quotes, is 12 characters long, hence the 12; it depends on
         // the default claims having sequence 7. If it were not found, replace would throw instead
         // of leaving the text alone.
         std::string text = t.claims.dump();
         text.replace(text.find("\"sequence\":7"), 12, "\"sequence\":7.0");
         t.raw_claims = text;
       },
       codes::kSignatureInvalid},
      {"number with an exponent",
       [](TokenSpec& t) {
         // 7e0 equals 7 in value, so this is refused for how it is written: an integer member
         // takes plain digits only.
         std::string text = t.claims.dump();
         text.replace(text.find("\"sequence\":7"), 12, "\"sequence\":7e0");
         t.raw_claims = text;
       },
       codes::kSignatureInvalid},
      {"schemaVersion beyond 32 bits", [](TokenSpec& t) { t.claims["schemaVersion"] = 4294967297ull; },
       codes::kSignatureInvalid},
      {"sequence beyond 64 bits",
       [](TokenSpec& t) {
         // The number is 2^64, one more than the largest value of a 64-bit unsigned integer. The
         // row after this one accepts 18446744073709551615, so the limit is exact.
         std::string text = t.claims.dump();
         text.replace(text.find("\"sequence\":7"), 12, "\"sequence\":18446744073709551616");
         t.raw_claims = text;
       },
       codes::kSignatureInvalid},
      {"largest 64-bit sequence", [](TokenSpec& t) { t.claims["sequence"] = 18446744073709551615ull; }, nullptr},
      {"exp one second before now", [](TokenSpec& t) { t.claims["exp"] = kNow - 1; }, codes::kSignatureInvalid},
      {"other issuer", [](TokenSpec& t) { t.claims["iss"] = "urn:zarvo:desktop-updates:production"; },
       codes::kSignatureInvalid},
      {"other audience", [](TokenSpec& t) { t.claims["aud"] = "ZARUROZI-WEB"; }, codes::kSignatureInvalid},
      {"audience as a list", [](TokenSpec& t) { t.claims["aud"] = {"ZARUROZI-DESKTOP"}; }, codes::kSignatureInvalid},

      // The compiled configuration text.
      {"configuration not JSON", [](TokenSpec& t) { t.config.update_config_text = "{\"environment\":"; },
       codes::kConfigInvalid},

      // The fixed claims and how they meet the configuration.
      {"schemaVersion 2", [](TokenSpec& t) { t.claims["schemaVersion"] = 2; }, codes::kManifestInvalid},
      {"other product", [](TokenSpec& t) { t.claims["product"] = "ZARUROZI2"; }, codes::kManifestInvalid},
      {"other platform", [](TokenSpec& t) { t.claims["platform"] = "windows-arm64"; }, codes::kManifestInvalid},
      {"other environment", [](TokenSpec& t) { t.claims["environment"] = "production"; }, codes::kManifestInvalid},
      {"other channel", [](TokenSpec& t) { t.claims["channel"] = "stable"; }, codes::kManifestInvalid},
      {"configuration without environment",
       [](TokenSpec& t) { t.config.update_config_text = R"({"manifestUrl":"https://x.test/a","channel":"preview"})"; },
       codes::kManifestInvalid},
      {"configuration environment is a number",
       [](TokenSpec& t) { t.config.update_config_text = R"({"environment":1,"channel":"preview"})"; },
       codes::kManifestInvalid},

      // The time window and the size limits.
      {"exp equal to now", [](TokenSpec& t) { t.claims["exp"] = kNow; }, codes::kManifestInvalid},
      {"iat 60 seconds ahead", [](TokenSpec& t) { t.claims["iat"] = kNow + 60; }, nullptr},
      {"iat 61 seconds ahead", [](TokenSpec& t) { t.claims["iat"] = kNow + 61; }, codes::kManifestInvalid},
      {"iat equal to exp",
       [](TokenSpec& t) {
         // Both times are 30 seconds ahead: iat is within the 60 seconds allowed and exp is still
         // to come, so only the rule that iat must lie before exp can fail.
         t.claims["iat"] = kNow + 30;
         t.claims["exp"] = kNow + 30;
       },
       codes::kManifestInvalid},
      {"lifetime of 31 days",
       [](TokenSpec& t) {
         // 31 days are 31 * 86,400 = 2,678,400 seconds, and exactly that lifetime is accepted.
         t.claims["iat"] = kNow - 100;
         t.claims["exp"] = kNow - 100 + 2'678'400;
       },
       nullptr},
      {"lifetime one second beyond 31 days",
       [](TokenSpec& t) {
         // With iat 100 seconds back, exp is now + 2,678,301, still less than 31 days from now.
         // The refusal shows that the lifetime is counted from iat and not from the current time.
         t.claims["iat"] = kNow - 100;
         t.claims["exp"] = kNow - 100 + 2'678'401;
       },
       codes::kManifestInvalid},
      {"notes of 16000 bytes", [](TokenSpec& t) { t.claims["notes"] = std::string(16'000, 'n'); }, nullptr},
      {"notes of 16001 bytes", [](TokenSpec& t) { t.claims["notes"] = std::string(16'001, 'n'); }, codes::kManifestInvalid},

      // The version and the package.
      {"version of two parts", [](TokenSpec& t) { t.claims["version"] = "1.0"; }, codes::kManifestInvalid},
      {"package over http", [](TokenSpec& t) { t.claims["package"]["url"] = "http://downloads.example.test/a.exe"; },
       codes::kUrlInvalid},
      {"package of 0 bytes", [](TokenSpec& t) { t.claims["package"]["bytes"] = 0; }, codes::kManifestInvalid},
      {"package digest of 63 digits", [](TokenSpec& t) { t.claims["package"]["sha256"] = std::string(63, 'a'); },
       codes::kManifestInvalid},

      // The patch route.
      {"base version equal to version", [](TokenSpec& t) { t.claims["delivery"]["baseVersion"] = "1.0.5"; t.claims["delivery"]["baseFull"]["version"] = "1.0.5"; },
       codes::kManifestInvalid},
      {"base version above version", [](TokenSpec& t) { t.claims["delivery"]["baseVersion"] = "1.1.0"; t.claims["delivery"]["baseFull"]["version"] = "1.1.0"; },
       codes::kManifestInvalid},
      {"base version does not parse", [](TokenSpec& t) { t.claims["delivery"]["baseVersion"] = "1.0.x"; },
       codes::kManifestInvalid},
      {"baseFull version with a leading zero", [](TokenSpec& t) { t.claims["delivery"]["baseFull"]["version"] = "01.0.3"; },
       codes::kManifestInvalid},
      {"baseId of 63 digits", [](TokenSpec& t) { t.claims["delivery"]["baseId"] = std::string(63, 'b'); },
       codes::kManifestInvalid},
      {"baseId not hexadecimal", [](TokenSpec& t) { t.claims["delivery"]["baseId"] = std::string(63, 'b') + "g"; },
       codes::kManifestInvalid},
      {"baseId in upper case", [](TokenSpec& t) { t.claims["delivery"]["baseId"] = std::string(64, 'B'); }, nullptr},
      {"base installer with a fragment",
       [](TokenSpec& t) { t.claims["delivery"]["baseFull"]["package"]["url"] = "https://downloads.example.test/a.exe#x"; },
       codes::kUrlInvalid},
      {"patch executable of 0 bytes", [](TokenSpec& t) { t.claims["delivery"]["patch"]["bytes"] = 0; },
       codes::kManifestInvalid},
      {"no base files", [](TokenSpec& t) { t.claims["delivery"]["baseFiles"] = OrderedJson::array(); },
       codes::kManifestInvalid},
      {"base file outside the tool folders", [](TokenSpec& t) { t.claims["delivery"]["baseFiles"][0]["path"] = "Java/bin/java.exe"; },
       codes::kManifestInvalid},
  };
  return table;
}

// Each row gets its own TokenSpec, so changes do not carry over to the next. Change must run
// before token(), which reads the fields as they stand at that moment.
TEST(VerifyManifest, EachStepFailsWithItsOwnCode) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    TokenSpec spec;
    c.change(spec);
    auto result = update::verify_manifest(spec.token(), spec.config);
    if (c.expected == nullptr) {
      // The error is read only when there is one, since the message is also evaluated as an
      // expression of its own.
      EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
    } else {
      // A fatal check, so that error() is not asked of a successful result. It ends the whole
      // test, and the rows after a wrongly accepted token do not run.
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.expected);
    }
  }
}

TEST(VerifyManifest, ReturnsTheClaimsAsSigned) {
  TokenSpec spec;
  auto result = update::verify_manifest(spec.token(), spec.config);
  ASSERT_TRUE(result.ok()) << result.error();
  const Manifest& m = result.value();
  EXPECT_EQ(m.version, "1.0.5");
  EXPECT_EQ(m.sequence, 7u);
  // Stops here if the patch route was lost, because the lines below reach through the optional.
  ASSERT_TRUE(m.delivery.has_value());
  EXPECT_EQ(m.delivery->baseFiles.at(0).path, "java/bin/java.exe");
  EXPECT_EQ(m.delivery->baseFull.package.bytes, 900u);
  // The claims read back write out as the same compact text they were signed as.
  EXPECT_EQ(update::write_manifest(m), spec.claims.dump());
}

// The newline becomes part of the signature text, which is not base64url with it. Any trimming has
// to happen before verify_manifest is called.
TEST(VerifyManifest, TokenIsNotTrimmed) {
  TokenSpec spec;
  auto result = update::verify_manifest(spec.token() + "\n", spec.config);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), codes::kSignatureInvalid);
}

TEST(VerifyManifest, ReadsTheClockForEachComparison) {
  // The decoder's expiry check sees now-1 (passes), the window check sees now (exp == now fails).
  TokenSpec spec;
  // An exp equal to now separates the two checks: the decoder refuses only an exp already past,
  // while the window check needs an exp still to come.
  spec.claims["exp"] = kNow;
  std::uint64_t calls = 0;
  // The counter is captured by reference, so it must live until verification is over. The first
  // call sees 0 and returns now - 1; later calls return now.
  spec.config.clock = [&calls] { return calls++ == 0 ? kNow - 1 : kNow; };
  auto result = update::verify_manifest(spec.token(), spec.config);
  ASSERT_FALSE(result.ok());
  // If one reading of now - 1 served both checks, exp would still lie one second ahead and the
  // token would be accepted.
  EXPECT_EQ(result.error(), codes::kManifestInvalid);
  EXPECT_GE(calls, 2u);
}

}  // namespace
}  // namespace zarvo::testing
