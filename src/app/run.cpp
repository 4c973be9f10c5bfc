#include "src/app/run.h"

#include <pthread.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <iostream>
#include <memory>

#include "shell/app_config.h"
#include "src/app/app_context.h"
#include "src/app/register_all.h"
#include "src/app/setup_app.h"
#include "src/app/working_directory.h"
#include "src/lib/dispatcher.h"
#include "src/lib/locked_temp.h"
#include "src/lib/pending_paths.h"
#include "src/lib/storage.h"
#include "src/platform/single_instance.h"
#include "src/window_shell/shell.h"
#include "src/window_shell/webkit_hidden_views.h"

namespace zarvo {

namespace {

constexpr int kStartupFailure = 101;
constexpr std::size_t kContextStack = 8 * 1024 * 1024;

int fail(const std::string& why) {
  std::cerr << "error while running Zarvo PDF: " << why << std::endl;
  return kStartupFailure;
}

// The configuration is built on a thread of its own with an 8 MiB stack, joined at once.
struct ContextJob {
  const platform::PageAssetTable* page;
  std::string profile;
  AppContext context;
  std::string error;
};

bool build_context_on_thread(ContextJob& job) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      +[](void* p) -> void* {
        auto* j = static_cast<ContextJob*>(p);
        try {
          j->context = build_app_context(*j->page, j->profile);
        } catch (const std::exception& e) {
          j->error = e.what();
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::cerr << "unable to create thread with 8MiB stack" << std::endl;
    return false;
  }
  pthread_join(thread, nullptr);
  if (!job.error.empty()) {
    std::cerr << "unable to build the application configuration: " << job.error << std::endl;
    return false;
  }
  return true;
}

}  // namespace

int run(int argc, char** argv, const platform::PageAssetTable& page) { return run(argc, argv, page, {}); }

int run(int argc, char** argv, const platform::PageAssetTable& page, TestSeams seams) {
  InvokeHook hook = std::move(seams.hook);
  std::vector<std::string> args(argv, argv + argc);

  // The managed states, registered empty in their fixed order.
  ManagedStates states;

  // One instance per user: a later start hands over its arguments and ends.
  auto instance = platform::SingleInstance::claim(config::kIdentifier, {args, working_directory()});
  if (!instance) return 0;

  std::string error;
  if (!platform::Shell::init_display(&argc, &argv, error)) return fail(error);
  // The hidden web views that HTML conversions lay their documents out in.
  set_hidden_views(platform::make_webkit_hidden_views());

  std::string profile;
  try {
    const std::filesystem::path data = app_data_dir();
    // What writes killed in an earlier run left in the data folder goes before anything is read.
    remove_abandoned_temps(data);
    profile = (data / "webview").string();
  } catch (const std::exception& e) {
    // Without a data folder the page still runs, keeping its preferences for this run only.
    std::cerr << "no per-user data folder: " << e.what() << std::endl;
  }
  ContextJob job{&page, profile, {}, {}};
  if (!build_context_on_thread(job)) return kStartupFailure;
  AppContext& context = job.context;
  context.main_window.test_script = std::move(seams.main_window_script);

  CommandTable table;
  register_all_commands(table);
  TaskPool pool;
  std::unique_ptr<platform::Shell> shell;
  std::unique_ptr<Dispatcher> dispatcher;
  shell = std::make_unique<platform::Shell>(*context.assets, [&](CommandCall call, Responder respond) {
    if (hook && hook(call, respond)) return true;
    return dispatcher->invoke(std::move(call), std::move(respond));
  });
  dispatcher = std::make_unique<Dispatcher>(table, states, *shell, pool);

  if (!shell->create_window(context.main_window, error)) return fail(error);
  if (!setup_app(*shell, context, states, args, error)) return fail(error);
  if (seams.started) seams.started(*shell);

  platform::Shell* s = shell.get();
  instance->listen([s, &states](platform::Handover h, std::function<void()> taken) {
    s->post_to_ui([s, &states, h = std::move(h), taken = std::move(taken)] {
      on_second_instance(*s, *states.pending_paths, h.args, h.cwd);
      taken();
    });
  });

  int code = shell->run();
  instance.reset();  // stop taking hand-overs before the windows go
  std::fflush(nullptr);
  // Tasks still running (a dialog, a conversion) must not hold the exit up.
  std::_Exit(code);
}

}  // namespace zarvo
