#pragma once

#include "platform/page_assets.h"

namespace zarvo {

// Builds and runs the application with the given page; answers the process exit code (0 after
// quit_zarvo_pdf or a hand-over to the running instance, 101 when start-up fails).
int run(int argc, char** argv, const platform::PageAssetTable& page);

}  // namespace zarvo
