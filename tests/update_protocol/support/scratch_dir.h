// A temporary folder for one test, removed afterwards. It is made below a folder whose ancestors
// hold no link or mount point, so that every mount point the code under test meets is one a test
// made on purpose.
#pragma once

#include <cstdint>
#include <functional>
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

// Runs `body` in a child process with a mount namespace of its own (mounts made there vanish with
// it) and answers its exit code; kNoMountNamespace when the system refuses a private namespace.
inline constexpr int kNoMountNamespace = 125;
int in_mount_namespace(const std::function<int()>& body);

// Inside in_mount_namespace: mounts `source` on `target` (a bind mount; the same path makes a mount
// point of an ordinary folder or file). False on failure.
bool bind_mount(const std::string& source, const std::string& target);

}  // namespace zarvo::testing
