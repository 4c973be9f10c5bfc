// A temporary folder for one test, removed afterwards. It is made below a folder whose ancestors
// hold no mount point, since the code under test refuses paths that pass through one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::testing {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Small file helpers for fixtures.
void write_file(const std::string& path, std::string_view content);
std::string read_file(const std::string& path);
bool exists_nofollow(const std::string& path);
std::string sha256_of(std::string_view content);

}  // namespace zarvo::testing
