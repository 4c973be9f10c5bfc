// The canonical form of an existing path: links, "." and ".." resolved by the kernel's view of the
// file system (realpath). None for an empty path, a path with a NUL, or one that does not resolve.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace zarvo::platform {

inline std::optional<std::string> real_path(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

}  // namespace zarvo::platform
