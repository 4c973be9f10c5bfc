// Verification of the signed update manifest token, shared by zarvo-pdf and zarvo-patch.
#pragma once

#include <string_view>

#include "src/update_protocol/protocol_config.h"
#include "src/update_protocol/records.h"
#include "src/update_protocol/result.h"

namespace zarvo::update {

// Verifies the token text exactly as given (nothing is trimmed) and returns its claims, or one of
// UPDATE_SIGNATURE_INVALID, UPDATE_CONFIG_INVALID, UPDATE_MANIFEST_INVALID, UPDATE_URL_INVALID.
// The key, the configuration text and the clock come from `config`.
Result<Manifest> verify_manifest(std::string_view token, const ProtocolConfig& config);

}  // namespace zarvo::update
