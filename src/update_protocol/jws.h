// Compact JSON Web Signatures signed with RS256, as used by the manifest and patch tokens.
// The verification is fixed: RS256 (RSASSA-PKCS1-v1_5 with SHA-256) with the one pinned public
// key. Nothing in a token chooses the algorithm or the key; the header is only compared.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/update_protocol/strict_json.h"

namespace zarvo::update {

// A token split into its three parts with the header decoded.
struct CompactToken {
  std::string_view header_part;
  std::string_view claims_part;
  std::string_view signature_part;
  OrderedJson header;  // a JSON object, no member given twice
};

// Splits "header.claims.signature" and decodes the header (strict base64url, strict JSON object).
std::optional<CompactToken> decode_token_header(std::string_view token);

// True when the header's "alg" is the string "RS256" and its "kid" and "typ" are present and
// equal to the expected texts, byte for byte.
bool header_matches(const OrderedJson& header, std::string_view kid, std::string_view typ);

// An RSA public key loaded from a PEM public-key block.
class RsaPublicKey {
 public:
  static std::optional<RsaPublicKey> from_pem(std::string_view pem);
  // RS256 over `signing_input`.
  bool verify_rs256(std::string_view signing_input, const std::vector<std::uint8_t>& signature) const;

 private:
  struct Holder;
  std::shared_ptr<Holder> key_;
};

// Verifies the token's RS256 signature with the key and returns the decoded claims text; nullopt
// when the signature or the claims' base64url does not hold.
std::optional<std::string> verified_claims(const CompactToken& token, const RsaPublicKey& key);

inline constexpr const char* kTokenKeyId = "zarurozi-update-dev-20261029-01";
inline constexpr const char* kManifestTokenType = "zarvo-update+jwt";
inline constexpr const char* kPatchTokenType = "zarvo-patch+jwt";
inline constexpr const char* kExpectedIssuer = "urn:zarvo:desktop-updates:development";
inline constexpr const char* kExpectedAudience = "ZARUROZI-DESKTOP";
inline constexpr const char* kExpectedProduct = "ZARUROZI";
inline constexpr const char* kExpectedPlatform = "windows-x64";

}  // namespace zarvo::update
