/*
 * Connects the created main window to key forwarding and puts this start's own paths into the
 * shared pending queue. run() calls it before it listens for hand-overs, so these paths are queued
 * ahead of those from a second start.
 */
#include "src/app/setup_app.h"

#include "shell/app_config.h"
#include "src/app/shortcuts.h"
#include "src/app/working_directory.h"
#include "src/lib/pending_paths.h"

namespace zarvo {

bool setup_app(platform::Shell& shell, const AppContext& context, ManagedStates& states,
               const std::vector<std::string>& args, [[maybe_unused]] std::string& error) {
  const std::string main = config::kMainWindowLabel;
  if (shell.window_exists(main)) {
    shell.set_window_icon_png(main, context.default_icon_png);  // a failure keeps the system icon
    // The handler keeps a reference to the shell, which must therefore outlive it.
    shell.set_key_handler(main, [&shell, main](const GdkEventKey& event) {
      auto script = forward_app_shortcut(event);
      if (!script) return false;
      shell.run_script(main, *script);
      return true;
    });
  }
  auto paths = collect_pending_paths(args, working_directory());
  if (!paths.empty()) {
    auto q = states.pending_paths->paths.lock();
    q->insert(q->end(), paths.begin(), paths.end());
  }
  return true;
}

}  // namespace zarvo
