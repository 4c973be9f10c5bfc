#include "src/patch_engine/patcher_config.h"

namespace zarvo::patch {

namespace {

// The digest of the rendering library that version 1.0.3 installed. The file itself is not in
// this repository; until the release's digest is filled in here, no file matches it and every
// patch from base 1.0.3 is refused with PATCH_BASE_MISMATCH rather than applied on a guess.
constexpr const char* kOldPdfiumSha256 = "0000000000000000000000000000000000000000000000000000000000000000";

}  // namespace

PatcherConfig production_patcher_config() {
  PatcherConfig config;
  config.protocol = update::production_protocol_config();
  config.old_pdfium_sha256 = kOldPdfiumSha256;
  return config;
}

}  // namespace zarvo::patch
