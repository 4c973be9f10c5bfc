// Rules for the downloadable packages named by a manifest.
#pragma once

#include "src/update_protocol/records.h"
#include "src/update_protocol/result.h"

namespace zarvo::update {

// The URL rule (UPDATE_URL_INVALID), then 1 <= bytes <= 2^31 and a digest of 64 hexadecimal
// characters (UPDATE_MANIFEST_INVALID).
Status validate_package(const Package& package);

}  // namespace zarvo::update
