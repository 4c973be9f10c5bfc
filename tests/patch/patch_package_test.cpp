// The patch package and its token: every rule fails with its own code.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "src/patch_engine/patch_package.h"
#include "src/update_protocol/error_codes.h"
#include "src/update_protocol/verify_manifest.h"
#include "tests/patch/support/patch_fixture.h"
#include "tests/patch/support/pe_builder.h"

namespace zarvo::testing {
namespace {

namespace codes = update::codes;
using patch::read_patch_package;

// One row of the rule table. `change` edits a default spec before the manifest and the package are
// built from it, at one of three depths. Changes to the file list reach both builders, edits of
// the patch claims or header are made before the token is signed, so its signature still holds,
// and `edit_package` alters the finished bytes. A new row should break a single rule, because only
// the first code reported is compared.
struct Case {
  const char* name;
  std::function<void(PatchSpec&)> change;
  const char* expected;  // nullptr: accepted
};

// Overwrites the token length in a finished package. The container starts with 15 magic bytes,
// then holds the length as eight little-endian bytes at 15 to 22, and the token begins at 23. For
// example 131,073 is 0x020001 and is stored as 01 00 02 followed by five zero bytes. The token
// itself keeps its size, so the field and the content disagree afterwards.
void set_length(std::string& package, std::uint64_t length) {
  for (int i = 0; i < 8; ++i) package[15 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
}

// Two notices larger than the pieces the payloads are read in, the second one last in the package.
constexpr std::size_t kLargeNotice = 700'001;
void add_large_notices(PatchSpec& spec) {
  for (int n = 0; n < 2; ++n) {
    std::string content(kLargeNotice, '\0');
    // The values step by 131 modulo 251, so the first notice starts 0, 131, 11 and repeats every
    // 251 bytes. The second notice is one higher at each position (250 wraps to 0), so the two
    // never hold the same byte at the same offset and mixing them up changes the digests.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131 + n) % 251);
    // Appending matters: the cases that damage a large payload count back from the end of the
    // package and expect to land in the second notice.
    spec.files.push_back({"notices/large-" + std::to_string(n) + ".txt", content});
  }
}

// The expected codes show which check speaks first. Header, claim set, issuer, audience and a past
// expiry give the signature code, container faults and most disagreements with the manifest give
// the package code, unacceptable paths the manifest code, and payload bytes the checksum code.
// Neighbouring values can fall to different checks: an `exp` one second before now is a signature
// error, while an `exp` equal to now is a package error.
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"valid", [](PatchSpec&) {}, nullptr},
      {"upper-case digest in files",
       [](PatchSpec& s) {
         // Digests in `files` are compared without regard to case, so this row is accepted. Those
         // in `baseFiles` have to match the manifest's text exactly, which a later row covers with
         // the same edit.
         s.edit_patch_claims = [](OrderedJson& c) {
           std::string d = c["files"][1]["sha256"];
           // `toupper` is undefined for negative values, which a plain `char` may hold, hence the
           // cast to `unsigned char` first.
           for (char& ch : d) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
           c["files"][1]["sha256"] = d;
         };
       },
       nullptr},

      // Container.
      {"wrong magic", [](PatchSpec& s) { s.edit_package = [](std::string& p) { p[13] = '3'; }; }, codes::kPackageInvalid},
      {"shorter than the header", [](PatchSpec& s) { s.edit_package = [](std::string& p) { p.resize(20); }; },
       codes::kPackageInvalid},
      {"token length 0", [](PatchSpec& s) { s.edit_package = [](std::string& p) { set_length(p, 0); }; },
       codes::kPackageInvalid},
      {"token length 131073", [](PatchSpec& s) { s.edit_package = [](std::string& p) { set_length(p, 131'073); }; },
       codes::kPackageInvalid},
      {"token beyond the file", [](PatchSpec& s) { s.edit_package = [](std::string& p) { set_length(p, p.size()); }; },
       codes::kPackageInvalid},
      {"one byte after the payloads", [](PatchSpec& s) { s.edit_package = [](std::string& p) { p += 'x'; }; },
       codes::kPackageInvalid},
      {"one byte too few", [](PatchSpec& s) { s.edit_package = [](std::string& p) { p.pop_back(); }; },
       codes::kPackageInvalid},
      {"token not UTF-8", [](PatchSpec& s) { s.edit_package = [](std::string& p) { p[23 + 5] = '\xC3'; }; },
       codes::kPackageInvalid},

      // Token.
      {"manifest token type", [](PatchSpec& s) { s.patch_header = token_header("zarvo-update+jwt"); },
       codes::kSignatureInvalid},
      {"HS256 header", [](PatchSpec& s) { s.patch_header = token_header("zarvo-patch+jwt", "HS256"); },
       codes::kSignatureInvalid},
      {"thirteenth claim", [](PatchSpec& s) { s.edit_patch_claims = [](OrderedJson& c) { c["notes"] = "x"; }; },
       codes::kSignatureInvalid},
      {"claim missing", [](PatchSpec& s) { s.edit_patch_claims = [](OrderedJson& c) { c.erase("baseId"); }; },
       codes::kSignatureInvalid},
      {"file entry with an extra member",
       [](PatchSpec& s) { s.edit_patch_claims = [](OrderedJson& c) { c["files"][0]["mode"] = 493; }; },
       codes::kSignatureInvalid},
      {"expired", [](PatchSpec& s) { s.edit_patch_claims = [](OrderedJson& c) { c["exp"] = kTestNow - 1; }; },
       codes::kSignatureInvalid},
      {"other issuer",
       [](PatchSpec& s) { s.edit_patch_claims = [](OrderedJson& c) { c["iss"] = "urn:zarvo:desktop-updates:x"; }; },
       codes::kSignatureInvalid},
      {"audience as a list",
       [](PatchSpec& s) { s.edit_patch_claims = [](OrderedJson& c) { c["aud"] = {"ZARUROZI-DESKTOP"}; }; },
       codes::kSignatureInvalid},
      {"signature changed",
       [](PatchSpec& s) {
         // The token's end is not at a fixed offset, so the length is read back from its field,
         // highest byte first, to find it.
         s.edit_package = [](std::string& p) {
           std::uint64_t length = 0;
           for (int i = 7; i >= 0; --i) length = (length << 8) | static_cast<unsigned char>(p[15 + i]);
           // This is the third character from the end of the token and lies in the signature part.
           // Swapping A and B guarantees a different character that is still valid base64url, so
           // the token stays well formed and the signature check has to catch it.
           char& last = p[23 + length - 3];
           last = last == 'A' ? 'B' : 'A';
         };
       },
       codes::kSignatureInvalid},

      // Claims against the manifest.
      {"no delivery in the manifest", [](PatchSpec& s) { s.edit_manifest_claims = [](OrderedJson& c) { c.erase("delivery"); }; },
       codes::kBaseMismatch},
      {"schemaVersion 2", [](PatchSpec& s) { s.edit_patch_claims = [](OrderedJson& c) { c["schemaVersion"] = 2; }; },
       codes::kPackageInvalid},
      {"other product", [](PatchSpec& s) { s.edit_patch_claims = [](OrderedJson& c) { c["product"] = "OTHER"; }; },
       codes::kPackageInvalid},
      {"other version", [](PatchSpec& s) { s.edit_patch_claims = [](OrderedJson& c) { c["version"] = "1.0.6"; }; },
       codes::kPackageInvalid},
      {"other base version", [](PatchSpec& s) { s.edit_patch_claims = [](OrderedJson& c) { c["baseVersion"] = "1.0.2"; }; },
       codes::kPackageInvalid},
      {"other base id", [](PatchSpec& s) { s.edit_patch_claims = [](OrderedJson& c) { c["baseId"] = std::string(64, 'A'); }; },
       codes::kPackageInvalid},
      {"base file digest in another case",
       [](PatchSpec& s) {
         // The digest still names the same hash, yet the row is refused: the base file list must
         // equal the manifest's as written.
         s.edit_patch_claims = [](OrderedJson& c) {
           std::string d = c["baseFiles"][0]["sha256"];
           for (char& ch : d) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
           c["baseFiles"][0]["sha256"] = d;
         };
       },
       codes::kPackageInvalid},
      {"one base file more",
       [](PatchSpec& s) {
         s.edit_patch_claims = [](OrderedJson& c) {
           // The extra entry has the same members as the real ones and a digest of full length, so
           // what is wrong is that the manifest does not list it.
           c["baseFiles"].push_back(OrderedJson{{"path", "java/x"}, {"bytes", 1}, {"sha256", std::string(64, 'a')}});
         };
       },
       codes::kPackageInvalid},
      {"iat 60 seconds ahead", [](PatchSpec& s) { s.edit_patch_claims = [](OrderedJson& c) { c["iat"] = kTestNow + 60; }; },
       nullptr},
      {"iat 61 seconds ahead", [](PatchSpec& s) { s.edit_patch_claims = [](OrderedJson& c) { c["iat"] = kTestNow + 61; }; },
       codes::kPackageInvalid},
      {"exp equal to now", [](PatchSpec& s) { s.edit_patch_claims = [](OrderedJson& c) { c["exp"] = kTestNow; }; },
       codes::kPackageInvalid},
      {"lifetime of 31 days",
       [](PatchSpec& s) {
         // 2,678,400 seconds are 31 days of 86,400. The lifetime runs from `iat` to `exp`, not
         // from now, so both claims are set; `iat` lies ten seconds back to stay clear of the rule
         // about future issue times.
         s.edit_patch_claims = [](OrderedJson& c) {
           c["iat"] = kTestNow - 10;
           c["exp"] = kTestNow - 10 + 2'678'400;
         };
       },
       nullptr},
      {"lifetime one second longer",
       [](PatchSpec& s) {
         // Same start, one second more: the smallest lifetime that is refused.
         s.edit_patch_claims = [](OrderedJson& c) {
           c["iat"] = kTestNow - 10;
           c["exp"] = kTestNow - 10 + 2'678'401;
         };
       },
       codes::kPackageInvalid},

      // File lists.
      {"program name in capitals",
       [](PatchSpec& s) { s.files[0].path = "ZARVO-PDF.EXE"; }, codes::kManifestInvalid},
      {"only notices", [](PatchSpec& s) { s.files.erase(s.files.begin()); }, codes::kPackageInvalid},
      {"notices differing in case",
       [](PatchSpec& s) { s.files.push_back({"notices/A.txt", "dup"}); }, codes::kManifestInvalid},
      {"target outside the allowed paths", [](PatchSpec& s) { s.files.push_back({"java/bin/java.exe", "x"}); },
       codes::kManifestInvalid},

      // Payloads.
      {"payload changed",
       [](PatchSpec& s) { s.edit_package = [](std::string& p) { p[p.size() - 2] ^= 0x20; }; }, codes::kChecksumFailed},
      // The payloads are hashed several at a time; the first failing one in list order decides.
      {"first payload changed and the last cut short",
       [](PatchSpec& s) {
         // The sum is taken now and captured by value, because the package edit runs later, after
         // this lambda has returned, and sees only the bytes.
         std::size_t payloads = 0;
         for (const auto& f : s.files) payloads += f.content.size();
         s.edit_package = [payloads](std::string& p) {
           // Payloads lie at the end in list order, so size minus their sum is where the first one
           // starts and this hits its eleventh byte. It has to come before `pop_back`, which would
           // shift the computed start by one. A missing byte alone gives the package code, so the
           // checksum code proves that the first payload decided.
           p[p.size() - payloads + 10] ^= 0x20;
           p.pop_back();
         };
       },
       codes::kChecksumFailed},
      // Payloads read in several pieces: every piece counts.
      {"large payloads", [](PatchSpec& s) { add_large_notices(s); }, nullptr},
      {"large payload changed in a middle piece",
       [](PatchSpec& s) {
         add_large_notices(s);
         // Half of 700,001 rounds down to 350,000, so the changed byte has index 350,001 in the
         // second notice, far from both of its ends.
         s.edit_package = [](std::string& p) { p[p.size() - kLargeNotice / 2] ^= 0x20; };
       },
       codes::kChecksumFailed},
      {"large payload changed in its last byte",
       [](PatchSpec& s) {
         add_large_notices(s);
         // The package ends with the second notice, so this is that notice's final byte; a reader
         // that dropped the tail of the last piece would miss it.
         s.edit_package = [](std::string& p) { p[p.size() - 1] ^= 0x20; };
       },
       codes::kChecksumFailed},
      {"program of one byte", [](PatchSpec& s) { s.files[0].content = "M"; }, codes::kChecksumFailed},
      {"program that is not an image", [](PatchSpec& s) { s.files[0].content = "ZM not an executable"; },
       codes::kChecksumFailed},
  };
  return table;
}

// Runs each row against a fresh default spec, while fixture and configuration are shared. Accepted
// rows are checked further: count, sizes, digests and copied bytes must all match the spec.
TEST(ReadPatchPackage, EachRuleFailsWithItsOwnCode) {
  PatchFixture fx;
  const auto config = fx.patcher_config();
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    PatchSpec spec = fx.default_spec();
    c.change(spec);
    // The manifest is built after the change and must verify in every row, so that a reported
    // failure comes from reading the package and not from an unusable manifest.
    auto manifest = update::verify_manifest(fx.manifest_token(spec), config.protocol);
    ASSERT_TRUE(manifest.ok()) << manifest.error();
    const std::string path = fx.write_package(spec);
    auto package = read_patch_package(config, path, manifest.value(), config.protocol.verification_key_pem);
    if (c.expected == nullptr) {
      ASSERT_TRUE(package.ok()) << package.error();
      // Fatal on purpose: the loop below uses the spec's indexes on the package.
      ASSERT_EQ(package->payload_count(), spec.files.size());
      for (std::size_t i = 0; i < spec.files.size(); ++i) {
        EXPECT_EQ(package->payload_size(i), spec.files[i].content.size());
        // This also holds for the row whose claim spells the digest in capitals, so the returned
        // digest follows the form of `sha256_of`, not the spelling in the claim.
        EXPECT_EQ(package->payload_sha256(i), sha256_of(spec.files[i].content));
        // What a staged file receives: exactly the payload's bytes.
        const std::string copy = fx.root() + "/payload-" + std::to_string(i);
        // Accepted rows reuse the same copy names, so `O_TRUNC` is needed; otherwise a shorter
        // payload would keep the tail of an earlier, longer one.
        update::UniqueFd out(::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        ASSERT_TRUE(out.valid());
        EXPECT_TRUE(package->copy_payload(config, i, out.get()).ok());
        out.reset();
        EXPECT_EQ(read_file(copy), spec.files[i].content);
      }
    } else {
      ASSERT_FALSE(package.ok());
      EXPECT_EQ(package.error(), c.expected);
    }
  }
}

// One good package and manifest serve all calls, and each call spoils a single argument. A usable
// key that did not sign the token is a signature error, text that is no key at all is a
// configuration error, and a path that yields no readable package is a package error.
TEST(ReadPatchPackage, KeyAndFileProblems) {
  PatchFixture fx;
  auto config = fx.patcher_config();
  const PatchSpec spec = fx.default_spec();
  auto manifest = update::verify_manifest(fx.manifest_token(spec), config.protocol);
  ASSERT_TRUE(manifest.ok());
  const std::string path = fx.write_package(spec);

  EXPECT_EQ(read_patch_package(config, path, manifest.value(), other_key().public_pem).error(), codes::kSignatureInvalid);
  EXPECT_EQ(read_patch_package(config, path, manifest.value(), "no key").error(), codes::kConfigInvalid);
  EXPECT_EQ(read_patch_package(config, fx.root() + "/missing.bin", manifest.value(), maker_key().public_pem).error(),
            codes::kPackageInvalid);
  // The path exists but is a directory, which must end in the same code as a missing file.
  EXPECT_EQ(read_patch_package(config, fx.root(), manifest.value(), maker_key().public_pem).error(),
            codes::kPackageInvalid);

  // A file above the limit is refused from its size alone (a sparse file: nothing is read).
  const std::string huge = fx.root() + "/huge.bin";
  write_file(huge, "ZARUROZIPATCH2\n");
  // `truncate` extends the file with a hole to one byte above the limit, so the test needs hardly
  // any disk space.
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(patch::kMaxPackageBytes + 1)), 0);
  EXPECT_EQ(read_patch_package(config, huge, manifest.value(), maker_key().public_pem).error(), codes::kPackageInvalid);
}

TEST(ReadPatchPackage, TokenOfTheLargestLengthIsAccepted) {
  // A header member pads the token to exactly 131,072 bytes; other header members are ignored.
  PatchFixture fx;
  const auto config = fx.patcher_config();
  PatchSpec spec = fx.default_spec();
  auto manifest = update::verify_manifest(fx.manifest_token(spec), config.protocol);
  ASSERT_TRUE(manifest.ok());
  bool found = false;
  for (int iat_shift : {100, 1'000'000'000}) {
    // The edit stays in the spec, so `write_package` later signs the same claims whose length is
    // measured here.
    spec.edit_patch_claims = [iat_shift](OrderedJson& c) { c["iat"] = kTestNow - static_cast<std::uint64_t>(iat_shift); };
    const std::string claims = fx.patch_claims(spec).dump();
    // Unpadded base64url turns 3, 4, 5 and 6 bytes into 4, 6, 7 and 8 characters. One more pad
    // byte therefore adds one or two characters, and a total can be jumped over, so the pad is
    // searched for and not calculated.
    for (std::size_t pad = 97'000; pad < 98'400 && !found; ++pad) {
      const std::string header = R"({"alg":"RS256","kid":"zarurozi-update-dev-20261029-01","typ":"zarvo-patch+jwt","pad":")" +
                                 std::string(pad, 'p') + "\"}";
      // Length of a compact token: encoded header, dot, encoded claims, dot, and 512 characters of
      // signature.
      const std::size_t length = b64url(header).size() + 1 + b64url(claims).size() + 1 + 512;
      if (length != patch::kMaxTokenBytes) continue;
      spec.patch_header = header;
      found = true;
    }
    // Leaving at once keeps the claims edit that belongs to the header just stored; another round
    // would replace it and change the length.
    if (found) break;
  }
  ASSERT_TRUE(found);
  const std::string path = fx.write_package(spec);
  auto package = read_patch_package(config, path, manifest.value(), config.protocol.verification_key_pem);
  ASSERT_TRUE(package.ok()) << package.error();
  std::string bytes = read_file(path);
  // Confirms from the file that the search hit the limit: 131,072 is 0x020000, so the three low
  // bytes are 00 00 02.
  EXPECT_EQ(static_cast<unsigned char>(bytes[15]) | (static_cast<unsigned char>(bytes[16]) << 8) |
                (static_cast<unsigned char>(bytes[17]) << 16),
            131'072);
}

}  // namespace
}  // namespace zarvo::testing
