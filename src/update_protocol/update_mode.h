// The choice of the update route.
#pragma once

#include <string_view>

#include "src/update_protocol/records.h"
#include "src/update_protocol/result.h"

namespace zarvo::update {

// "fullUpdate", "patch" or "fullThenPatch" for the installed version; UPDATE_MANIFEST_INVALID when
// a version does not parse (the installed one is parsed even when `force_full` is set).
Result<UpdateMode> choose_update_mode(const Manifest& manifest, std::string_view installed,
                                      bool base_files_match, bool force_full);

}  // namespace zarvo::update
