// Checks the durability order of one patcher run on its I/O trace (the "did" lines the test build
// writes after each successful change or flush). The crash tests end the process, never the
// machine, so the page cache survives them and they cannot see a missing flush; this check can.
//
// What every run must show:
// - a new file is flushed before it is moved anywhere and before the next journal state;
// - every change of a folder (an entry created, linked, moved in or out, or deleted) is followed by
//   a flush of that folder before the next journal state is written or removed, and before the run
//   reports its result; a folder that is itself deleted needs no flush any more;
// - the journal is flushed before it is moved into place, and its folder is flushed after that move
//   before any other file is moved.
// A run that ended in a simulated crash is checked up to the crash.
#pragma once

#include <string>
#include <vector>

namespace zarvo::testing {

// The breaches of the rules above, in trace order; empty when the run kept them all.
std::vector<std::string> durability_breaches(const std::vector<std::string>& trace);

}  // namespace zarvo::testing
