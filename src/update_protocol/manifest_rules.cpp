/*
 * Checks one package in a fixed order and returns the first failure, so a bad address reports its
 * own code even when the size or digest is wrong too.
 */
#include "src/update_protocol/manifest_rules.h"

#include "src/update_protocol/error_codes.h"
#include "src/update_protocol/https_url.h"
#include "src/update_protocol/text_codec.h"

namespace zarvo::update {

Status validate_package(const Package& package) {
  if (auto url = validate_https_url(package.url); !url) return url;
  if (package.bytes < 1 || package.bytes > (1ull << 31)) return Error{codes::kManifestInvalid};
  if (!is_sha256_hex(package.sha256)) return Error{codes::kManifestInvalid};
  return {};
}

}  // namespace zarvo::update
