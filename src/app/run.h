#pragma once

#include <functional>
#include <string>

#include "src/lib/command.h"
#include "src/platform/page_assets.h"

namespace zarvo {

// Builds and runs the application with the given page; answers the process exit code (0 after
// quit_zarvo_pdf or a hand-over to the running instance, 101 when start-up fails).
int run(int argc, char** argv, const platform::PageAssetTable& page);

// A test build may answer calls of its own before the dispatcher sees them: the hook answers true
// when it has taken the call (and then responds exactly once).
using InvokeHook = std::function<bool(CommandCall&, std::function<void(CommandResult)>&)>;

namespace platform {
class Shell;
}

// What a test build adds to the program: the hook above, a script run in the main window's page
// before the page's own scripts (empty: none), and work done once the main window is set up.
struct TestSeams {
  InvokeHook hook;
  std::string main_window_script;
  std::function<void(platform::Shell&)> started;
};
int run(int argc, char** argv, const platform::PageAssetTable& page, TestSeams seams);

}  // namespace zarvo
