#include "src/update_protocol/verify_manifest.h"

#include "src/update_protocol/error_codes.h"
#include "src/update_protocol/jws.h"
#include "src/update_protocol/manifest_rules.h"
#include "src/update_protocol/record_path.h"
#include "src/update_protocol/text_codec.h"
#include "src/update_protocol/version.h"

namespace zarvo::update {

namespace {

constexpr std::uint64_t kMaxTokenLifetime = 2'678'400;  // 31 days
constexpr std::size_t kMaxNotesBytes = 16'000;

bool configured_text_equals(const OrderedJson& config, const char* name, const std::string& claim) {
  auto it = config.find(name);
  return it != config.end() && it->is_string() && it->get<std::string>() == claim;
}

}  // namespace

Result<Manifest> verify_manifest(std::string_view token, const ProtocolConfig& config) {
  // The header decodes and names our algorithm, key id and token type.
  auto decoded = decode_token_header(token);
  if (!decoded) return Error{codes::kSignatureInvalid};
  if (!header_matches(decoded->header, kTokenKeyId, kManifestTokenType)) return Error{codes::kSignatureInvalid};

  // RS256 with the pinned key only.
  auto key = RsaPublicKey::from_pem(config.verification_key_pem);
  if (!key) return Error{codes::kConfigInvalid};

  // Signature, claims record, then the registered claims (leeway 0; an exp equal to now passes
  // here and is refused by the stricter window below).
  auto claims_text = verified_claims(*decoded, *key);
  if (!claims_text) return Error{codes::kSignatureInvalid};
  auto read = read_manifest_text(*claims_text);
  if (!read) return Error{codes::kSignatureInvalid};
  Manifest manifest = std::move(read).value();
  if (manifest.exp < config.clock()) return Error{codes::kSignatureInvalid};
  if (manifest.iss != kExpectedIssuer || manifest.aud != kExpectedAudience) return Error{codes::kSignatureInvalid};

  // The compiled configuration, parsed anew on every call.
  auto update_config = parse_json_strict(config.update_config_text);
  if (!update_config) return Error{codes::kConfigInvalid};

  // Fixed claims and the configured environment and channel.
  if (manifest.schemaVersion != 1 || manifest.iss != kExpectedIssuer || manifest.aud != kExpectedAudience ||
      manifest.product != kExpectedProduct || manifest.platform != kExpectedPlatform) {
    return Error{codes::kManifestInvalid};
  }
  if (!configured_text_equals(*update_config, "environment", manifest.environment) ||
      !configured_text_equals(*update_config, "channel", manifest.channel)) {
    return Error{codes::kManifestInvalid};
  }

  // Time window and size, reading the clock afresh for each comparison.
  const std::uint64_t now_for_iat = config.clock();
  if (manifest.iat > now_for_iat && manifest.iat - now_for_iat > 60) return Error{codes::kManifestInvalid};
  if (!(config.clock() < manifest.exp)) return Error{codes::kManifestInvalid};
  if (!(manifest.iat < manifest.exp)) return Error{codes::kManifestInvalid};
  if (manifest.exp - manifest.iat > kMaxTokenLifetime) return Error{codes::kManifestInvalid};
  if (manifest.notes.size() > kMaxNotesBytes) return Error{codes::kManifestInvalid};

  // The version and the full package.
  auto version = parse_version(manifest.version);
  if (!version) return version.take_error();
  if (auto package = validate_package(manifest.package); !package) return package.take_error();

  // Without a patch route the manifest is complete.
  if (!manifest.delivery) return manifest;

  // The patch route.
  const Delivery& delivery = *manifest.delivery;
  auto base = parse_version(delivery.baseVersion);
  if (!base) return base.take_error();
  auto target = parse_version(manifest.version);
  if (!target) return target.take_error();
  if (!(base.value() < target.value()) || delivery.baseFull.version != delivery.baseVersion ||
      !is_sha256_hex(delivery.baseId)) {
    return Error{codes::kManifestInvalid};
  }
  if (auto full = validate_package(delivery.baseFull.package); !full) return full.take_error();
  if (auto patch = validate_package(delivery.patch); !patch) return patch.take_error();
  if (auto files = validate_base_files(delivery.baseFiles); !files) return files.take_error();
  return manifest;
}

}  // namespace zarvo::update
