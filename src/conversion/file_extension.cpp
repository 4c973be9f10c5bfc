/*
 * Finds the extension by looking at the text alone, without touching the file system; trailing
 * slashes are dropped first, so "a/b.tar.gz/" gives "gz".
 */
#include "src/conversion/file_extension.h"

namespace zarvo {

std::optional<std::string> file_extension(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  std::string_view component = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (component.empty() || component == "." || component == "..") return std::nullopt;
  auto dot = component.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(component.substr(dot + 1));
}

}  // namespace zarvo
