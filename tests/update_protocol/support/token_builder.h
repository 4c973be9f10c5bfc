// Test tokens: RSA keys made at test time and compact tokens signed over raw header and claims
// text, so that tests can put any bytes (duplicates, odd numbers, wrong algorithms) into a token.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "src/update_protocol/protocol_config.h"

namespace zarvo::testing {

using OrderedJson = nlohmann::ordered_json;

struct TestKey {
  void* pkey = nullptr;  // EVP_PKEY*
  std::string public_pem;
};

// The key the tests treat as the maker's (RSA-3072) and an unrelated second key; each is made
// once per test process.
const TestKey& maker_key();
const TestKey& other_key();

std::string b64url(std::string_view bytes);

// header "." claims "." RS256 signature, each part base64url of the given text.
std::string sign_rs256(const TestKey& key, std::string_view header_json, std::string_view claims_json);
// The same with an HMAC-SHA256 signature keyed with `secret`.
std::string sign_hs256(std::string_view secret, std::string_view header_json, std::string_view claims_json);

// {"alg":"RS256","kid":"zarurozi-update-dev-20261029-01","typ":<typ>}
std::string token_header(std::string_view typ, std::string_view alg = "RS256");

// A manifest's claims that pass every rule at `now`; with a patch route when `with_delivery`.
OrderedJson valid_manifest_claims(std::uint64_t now, bool with_delivery);

// A configuration with the maker's test key, the compiled update configuration and a fixed clock.
update::ProtocolConfig test_protocol_config(std::uint64_t now);

inline constexpr std::uint64_t kTestNow = 1'900'000'000;

}  // namespace zarvo::testing
