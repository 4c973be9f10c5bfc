// Giving memory back when the page asks (memory_release.h).
#include "src/window_shell/web_extension/memory_release.h"

#include <JavaScriptCore/JSContextRef.h>
#include <dlfcn.h>
#include <malloc.h>

#include <glib.h>

namespace zarvo::platform::web_extension {
namespace {

// Quiet time after the last request before anything is done (a tab closes as a burst of steps),
// and the time the collection gets before the free memory is returned again.
constexpr guint kQuietMs = 1500;
constexpr guint kAfterCollectionMs = 8000;

unsigned releases_done = 0;

struct Release {
  // The page's context group: its engine, which a short-lived context of the group reaches.
  JSContextGroupRef group;
  guint quiet = 0;
  guint after = 0;
};

gboolean return_free_memory(gpointer data) {
  auto* r = static_cast<Release*>(data);
  r->after = 0;
  ::malloc_trim(0);
  return G_SOURCE_REMOVE;
}

// The engine's synchronous full collection, where the engine offers it (it is not in the public
// headers, so it is looked up by name); otherwise the public hint that a collection is due.
using CollectNow = void (*)(JSContextRef);
CollectNow collect_now() {
  static const CollectNow found = reinterpret_cast<CollectNow>(::dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging"));
  return found;
}

// The web process's own response to critical memory pressure (WTF::MemoryPressureHandler::
// singleton().releaseMemory(Critical::Yes, Synchronous::Yes)): it empties the engine's caches that
// outlive a document (fonts and glyphs of the fonts the page added and removed, decoded images,
// style and memory caches, compiled code), collects the garbage of the page and of its workers
// and returns the free memory of every allocator. Not public either, so looked up by name; an
// engine without it gets the collection alone.
using PressureHandler = void* (*)();
using ReleaseMemory = void (*)(void* handler, bool critical, bool synchronous);
struct EngineRelease {
  PressureHandler handler;
  ReleaseMemory release;
};
const EngineRelease& engine_release() {
  static const EngineRelease found{
      reinterpret_cast<PressureHandler>(::dlsym(RTLD_DEFAULT, "_ZN3WTF21MemoryPressureHandler9singletonEv")),
      reinterpret_cast<ReleaseMemory>(
          ::dlsym(RTLD_DEFAULT, "_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE"))};
  return found;
}

gboolean collect(gpointer data) {
  auto* r = static_cast<Release*>(data);
  r->quiet = 0;
  const EngineRelease& engine = engine_release();
  if (engine.handler && engine.release) {
    engine.release(engine.handler(), true, true);
  } else {
    // A short-lived context of the page's group reaches the page's engine.
    JSGlobalContextRef context = JSGlobalContextCreateInGroup(r->group, nullptr);
    if (CollectNow now = collect_now())
      now(context);
    else
      JSGarbageCollect(context);
    JSGlobalContextRelease(context);
  }
  ::malloc_trim(0);
  ++releases_done;
  if (r->after) g_source_remove(r->after);
  r->after = g_timeout_add(kAfterCollectionMs, return_free_memory, r);
  return G_SOURCE_REMOVE;
}

void release(gpointer data) {
  auto* r = static_cast<Release*>(data);
  if (r->quiet) g_source_remove(r->quiet);
  r->quiet = g_timeout_add(kQuietMs, collect, r);
}

void forget(gpointer data) {
  auto* r = static_cast<Release*>(data);
  if (r->quiet) g_source_remove(r->quiet);
  if (r->after) g_source_remove(r->after);
  JSContextGroupRelease(r->group);
  delete r;
}

}  // namespace

bool engine_release_available() {
  const EngineRelease& engine = engine_release();
  return engine.handler && engine.release;
}

unsigned memory_releases_done() { return releases_done; }

JSCValue* memory_release_function(JSCContext* ctx, JSContextGroupRef group) {
  auto* r = new Release{JSContextGroupRetain(group)};
  return jsc_value_new_function(ctx, "release", G_CALLBACK(release), r, forget, G_TYPE_NONE, 0);
}

}  // namespace zarvo::platform::web_extension
