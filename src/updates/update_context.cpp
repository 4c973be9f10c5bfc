/*
 * Fills an UpdateContext with the program's real services and limits, and ends the program after a
 * delay. The path functions run at each call, not when the context is built, and answer an empty
 * optional when no path can be had.
 */
#include "src/updates/update_context.h"

#include <unistd.h>

#include <thread>

#include "shell/app_config.h"
#include "src/lib/storage.h"
#include "src/platform/default_app.h"

namespace zarvo::updates {

UpdateContext production_update_context() {
  UpdateContext context;
  context.protocol = update::production_protocol_config();
  context.running_version = config::kVersion;
  context.running_executable = []() -> std::optional<std::filesystem::path> {
    auto path = platform::running_executable();
    if (path.empty()) return std::nullopt;
    return path;
  };
  context.data_dir = []() -> std::optional<std::filesystem::path> {
    try {
      return app_data_dir();
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  context.process_id = [] { return static_cast<long>(::getpid()); };
  context.check_https.total_timeout = std::chrono::seconds(25);
  context.check_https.max_redirects = 5;
  context.download_https.total_timeout = std::chrono::seconds(3'600);
  context.download_https.max_redirects = 5;
  context.launcher = platform::system_elevated_launcher();
  context.schedule_exit = [](AppHandle& app) { schedule_app_exit(app); };
  context.tools = integrity::production_tools_context();
  // Created at the first call and reused afterwards, so all contexts built here share the same
  // locks, cache and prepared slot. With separate states, two downloads could run at once.
  static const auto state = std::make_shared<UpdateState>();
  context.state = state;
  return context;
}

void schedule_app_exit(AppHandle& app, std::chrono::milliseconds delay) {
  // The thread holds `app` by reference and nobody joins it, so the handle must outlive the delay.
  std::thread([&app, delay] {
    std::this_thread::sleep_for(delay);
    app.exit(0);
  }).detach();
}

}  // namespace zarvo::updates
