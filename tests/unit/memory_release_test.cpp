// The web process's memory release: the engine's own critical release is found in the installed
// engine, and a burst of requests from the page gives memory back once, after the page went quiet.
#include "src/window_shell/web_extension/memory_release.h"

#include <JavaScriptCore/JSContextRef.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <glib.h>

namespace wx = zarvo::platform::web_extension;

namespace {

// Runs the default main loop for `ms` milliseconds.
void run_for(guint ms) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(ms, [](gpointer l) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  }, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

// The engine's release belongs to a web process, whose main run loop the engine has set up; this
// process sets it up the same way (the engine's own function, looked up by name like the release).
void engine_main_loop() {
  using InitializeMain = void (*)();
  if (auto init = reinterpret_cast<InitializeMain>(::dlsym(RTLD_DEFAULT, "_ZN3WTF7RunLoop14initializeMainEv"))) init();
}

void call(JSCValue* function) {
  JSCValue* result = jsc_value_function_call(function, G_TYPE_NONE);
  g_object_unref(result);
}

TEST(MemoryRelease, TheEngineOffersItsCriticalRelease) {
  // Without it the page's closed documents leave the engine's font, glyph and image caches full.
  EXPECT_TRUE(wx::engine_release_available());
}

TEST(MemoryRelease, ABurstOfRequestsGivesMemoryBackOnceAfterTheQuietTime) {
  JSCContext* ctx = jsc_context_new();
  engine_main_loop();
  JSGlobalContextRef page = JSGlobalContextCreate(nullptr);
  JSCValue* release = wx::memory_release_function(ctx, JSContextGetGroup(page));
  const unsigned before = wx::memory_releases_done();

  // A tab closes as several steps, each asking; none is acted on while requests keep coming.
  for (int i = 0; i < 4; ++i) {
    call(release);
    run_for(500);
  }
  EXPECT_EQ(wx::memory_releases_done(), before);
  run_for(1400);
  EXPECT_EQ(wx::memory_releases_done(), before + 1);

  // A later request is acted on again; the function going away cancels nothing that ran.
  call(release);
  run_for(1800);
  EXPECT_EQ(wx::memory_releases_done(), before + 2);

  // A request whose function went away before the quiet time ended is dropped.
  call(release);
  g_object_unref(release);
  g_object_unref(ctx);
  run_for(1800);
  EXPECT_EQ(wx::memory_releases_done(), before + 2);
  JSGlobalContextRelease(page);
}

}  // namespace
