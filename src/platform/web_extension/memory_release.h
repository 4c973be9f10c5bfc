// Giving memory back after the page let go of large things (closed documents, their workers and
// canvases): the page asks, the web process collects its scripts' garbage and returns the free
// memory of its allocators to the system. Left alone, the allocator keeps the memory freed by
// ended worker threads in their arenas, and the page's garbage waits for the next collection.
#pragma once

#include <JavaScriptCore/JSBase.h>
#include <jsc/jsc.h>

namespace zarvo::platform::web_extension {

// A script function release() for a page whose scripts run in `group`: each call (re)starts a
// short wait; then a full garbage collection is asked for and the allocators' free memory is
// returned, once at once and again after the collection has had time to run.
JSCValue* memory_release_function(JSCContext* ctx, JSContextGroupRef group);

}  // namespace zarvo::platform::web_extension
