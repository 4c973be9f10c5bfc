#pragma once
#include <string>
#include <string_view>

namespace zarvo {
// A random version-4 UUID in its 36-character lower-case hyphenated form.
std::string random_uuid();
// Whether `s` is exactly that form: xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx in lower case.
bool is_uuid_v4(std::string_view s);
}  // namespace zarvo
