// Starting the verified copy so that it outlives the helper: a keeper process in a session of its
// own starts it, waits for it to end and then removes the copy and its folder.
#pragma once

#include <string>
#include <vector>

#include "src/platform/private_copy.h"

namespace zarvo::platform::update_helper {

// True once the copy runs (its exec succeeded); false when it could not be started, and the copy
// is then removed. The copy gets `args` as its arguments, standard input on the null device and
// this process's standard output, error and environment.
bool start_detached(const PrivateCopy& copy, const std::vector<std::string>& args);

}  // namespace zarvo::platform::update_helper
