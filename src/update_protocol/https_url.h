// The address rule for update downloads and the manifest location.
#pragma once

#include <string_view>

#include "src/update_protocol/result.h"

namespace zarvo::update {

// Accepts an absolute https URL with a host, an empty user name, no password and no fragment;
// a port and a query are allowed. Otherwise UPDATE_URL_INVALID.
Status validate_https_url(std::string_view text);

}  // namespace zarvo::update
