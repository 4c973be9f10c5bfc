/*
 * Checks a patch token and converts its claims between JSON and the Patch record.
 * verify_patch_token goes through header, key and signature first, and only then hands the claims
 * text to read_patch_claims, so claims are parsed only from text whose signature held.
 * read_patch_claims describes its errors in words, which verify_patch_token replaces with a
 * protocol code. to_json is the opposite direction and checks nothing.
 */
#include "src/patch_engine/patch_token.h"

#include "src/update_protocol/error_codes.h"
#include "src/update_protocol/jws.h"
#include "src/update_protocol/strict_json.h"

namespace zarvo::patch {

using update::Error;
using update::OrderedJson;
namespace codes = update::codes;

// Judges shape and types, not values: any 32-bit schemaVersion passes here, and read_patch_package
// is what insists on 1.
update::Result<Patch> read_patch_claims(std::string_view json_text) {
  auto parsed = update::parse_json_strict(json_text);
  if (!parsed || !parsed->is_object()) return Error{"claims are not a JSON object"};
  static constexpr const char* kMembers[] = {"schemaVersion", "iss",      "aud",   "product", "platform", "baseVersion",
                                             "baseId",        "version",  "baseFiles", "files", "iat",      "exp"};
  for (auto it = parsed->begin(); it != parsed->end(); ++it) {
    bool known = false;
    for (const char* name : kMembers) known = known || it.key() == name;
    if (!known) return Error{"unknown member " + it.key()};
  }
  // Every name was found in kMembers above and none can repeat, so the count alone proves that all
  // are there: eleven known members give 11 against 12 and fail. The at() calls below rely on
  // this.
  if (parsed->size() != std::size(kMembers)) return Error{"member missing"};
  const OrderedJson& j = *parsed;
  Patch out;
  auto schema = update::json_u32(j.at("schemaVersion"));
  auto iss = update::json_string(j.at("iss"));
  auto aud = update::json_string(j.at("aud"));
  auto product = update::json_string(j.at("product"));
  auto platform = update::json_string(j.at("platform"));
  auto base_version = update::json_string(j.at("baseVersion"));
  auto base_id = update::json_string(j.at("baseId"));
  auto version = update::json_string(j.at("version"));
  auto iat = update::json_u64(j.at("iat"));
  auto exp = update::json_u64(j.at("exp"));
  // One test covers all ten scalar members, so it must stay ahead of the dereferences further
  // down.
  if (!schema || !iss || !aud || !product || !platform || !base_version || !base_id || !version || !iat || !exp) {
    return Error{"member of the wrong type"};
  }
  auto base_files = update::read_file_hash_list(j.at("baseFiles"));
  if (!base_files) return base_files.take_error();
  auto files = update::read_file_hash_list(j.at("files"));
  if (!files) return files.take_error();
  out.schemaVersion = *schema;
  out.iss = std::move(*iss);
  out.aud = std::move(*aud);
  out.product = std::move(*product);
  out.platform = std::move(*platform);
  out.baseVersion = std::move(*base_version);
  out.baseId = std::move(*base_id);
  out.version = std::move(*version);
  out.baseFiles = std::move(base_files).value();
  out.files = std::move(files).value();
  out.iat = *iat;
  out.exp = *exp;
  return out;
}

// Members come out in the order they are assigned here, so moving a line changes the text
// produced. Reading does not depend on the order.
OrderedJson to_json(const Patch& patch) {
  OrderedJson out = OrderedJson::object();
  out["schemaVersion"] = patch.schemaVersion;
  out["iss"] = patch.iss;
  out["aud"] = patch.aud;
  out["product"] = patch.product;
  out["platform"] = patch.platform;
  out["baseVersion"] = patch.baseVersion;
  out["baseId"] = patch.baseId;
  out["version"] = patch.version;
  out["baseFiles"] = update::to_json(patch.baseFiles);
  out["files"] = update::to_json(patch.files);
  out["iat"] = patch.iat;
  out["exp"] = patch.exp;
  return out;
}

update::Result<Patch> verify_patch_token(std::string_view token, std::string_view key_pem, std::string_view expected_typ,
                                         const update::Clock& clock) {
  auto decoded = update::decode_token_header(token);
  if (!decoded) return Error{codes::kSignatureInvalid};
  if (!update::header_matches(decoded->header, update::kTokenKeyId, expected_typ)) return Error{codes::kSignatureInvalid};
  // The key is loaded only after the header has matched, so a token with a wrong header reports
  // the signature error even if the key is unusable as well.
  auto key = update::RsaPublicKey::from_pem(key_pem);
  if (!key) return Error{codes::kConfigInvalid};
  auto claims_text = update::verified_claims(*decoded, *key);
  if (!claims_text) return Error{codes::kSignatureInvalid};
  auto patch = read_patch_claims(*claims_text);
  if (!patch) return Error{codes::kSignatureInvalid};
  // The last second still counts: with exp 1000 a clock of 1000 passes and 1001 fails.
  // read_patch_package later applies a stricter test that refuses equality, and it also checks
  // iat, which is not looked at here.
  if (patch->exp < clock()) return Error{codes::kSignatureInvalid};
  if (patch->iss != update::kExpectedIssuer || patch->aud != update::kExpectedAudience) {
    return Error{codes::kSignatureInvalid};
  }
  return patch;
}

}  // namespace zarvo::patch
