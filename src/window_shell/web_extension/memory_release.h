// Giving memory back after the page let go of large things (closed documents, their workers and
// canvases): the page asks, the web process empties the engine's caches that outlive a document
// (the fonts and glyphs of the fonts pdf.js added and removed, decoded images, compiled code),
// collects the garbage of the page and its workers, and returns the free memory of its allocators
// to the system. Left alone, the engine keeps those caches until it comes under memory pressure,
// the allocator keeps the memory freed by ended worker threads in their arenas, and the garbage
// waits for the next collection.
#pragma once

#include <JavaScriptCore/JSBase.h>
#include <jsc/jsc.h>

namespace zarvo::platform::web_extension {

// A script function release() for a page whose scripts run in `group`: each call (re)starts a
// short wait; then the engine's critical memory release runs (or, where the engine does not offer
// it, a full garbage collection of `group`), and the allocators' free memory is returned, once at
// once and again after the collection has had time to run.
JSCValue* memory_release_function(JSCContext* ctx, JSContextGroupRef group);

// Whether the engine's own critical memory release was found in the loaded engine.
bool engine_release_available();

// How many times memory was given back in this process (a burst of requests counts once).
unsigned memory_releases_done();

}  // namespace zarvo::platform::web_extension
