// The extension of a path's last component.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarvo {

// The text after the last "." of the last component, as written; none when the component has no
// ".", or begins with its only "." (".docx"), or is empty, "." or "..". A component that ends in
// "." has an empty extension.
std::optional<std::string> file_extension(std::string_view path);

}  // namespace zarvo
