// The patch token: the signed description of one patch package.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/update_protocol/protocol_config.h"
#include "src/update_protocol/records.h"
#include "src/update_protocol/result.h"

namespace zarvo::patch {

// The claims of a patch token; all twelve are required and no other member is allowed.
struct Patch {
  std::uint32_t schemaVersion = 0;
  std::string iss;
  std::string aud;
  std::string product;
  std::string platform;
  std::string baseVersion;
  std::string baseId;
  std::string version;
  std::vector<update::FileHash> baseFiles;
  std::vector<update::FileHash> files;
  std::uint64_t iat = 0;
  std::uint64_t exp = 0;
};

// Reads the claims object (strict: a member missing, unknown or given twice fails).
update::Result<Patch> read_patch_claims(std::string_view json_text);
update::OrderedJson to_json(const Patch& patch);

// Verifies a patch token with the embedded key: header (alg RS256, kid, typ == expected_typ),
// RS256 signature, claims, issuer, audience and expiry (leeway 0, clock from `clock`).
// UPDATE_SIGNATURE_INVALID, or UPDATE_CONFIG_INVALID when the key cannot be loaded.
update::Result<Patch> verify_patch_token(std::string_view token, std::string_view key_pem, std::string_view expected_typ,
                                         const update::Clock& clock);

}  // namespace zarvo::patch
