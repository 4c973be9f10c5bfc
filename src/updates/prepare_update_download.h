// Preparing an update: re-verify the cached manifest, choose the route, download and verify the
// update executables, and record them as the prepared update. Also the clean-up of downloads that
// no record refers to any more.
#pragma once

#include <filesystem>
#include <string>

#include "src/lib/app_handle.h"
#include "src/update_protocol/result.h"
#include "src/updates/update_context.h"

namespace zarvo::updates {

// Deletes from the updates folder the partial and finished downloads ("download-*.part",
// "ZarurOZI-*.exe") and the private launch copies ("launch-*") that neither the prepared update
// nor the pending record refers to. Nothing is deleted while a pending record exists that cannot
// be read. Feed files and the records stay.
void remove_unreferenced_downloads(const UpdateContext& context, const std::filesystem::path& updates);

// The whole preparation under the update lock; answers the prepared executable's path as text.
// With `repair` the running version may be downloaded again.
update::Result<std::string> prepare_update_download(const UpdateContext& context, AppHandle& app, bool repair,
                                                    bool force);

}  // namespace zarvo::updates
