#pragma once
#include <string>

namespace zarvo {
// A random version-4 UUID in its 36-character lower-case hyphenated form.
std::string random_uuid();
}  // namespace zarvo
