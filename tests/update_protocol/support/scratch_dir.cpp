#include "tests/update_protocol/support/scratch_dir.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "src/platform/reparse_point.h"
#include "src/update_protocol/text_codec.h"

namespace zarvo::testing {

namespace {

bool free_of_mount_points(const std::filesystem::path& folder) {
  std::filesystem::path p = folder;
  while (true) {
    const auto probe = platform::probe_reparse_point(AT_FDCWD, p.c_str());
    if (probe.error != 0 || probe.state != platform::ReparseState::Plain) return false;
    if (p == p.root_path()) return true;
    p = p.parent_path();
  }
}

std::string scratch_base() {
  static const std::string base = [] {
    std::vector<std::string> candidates = {ZARVO_TEST_SCRATCH_BASE, "/var/tmp", "/tmp"};
    for (const auto& candidate : candidates) {
      std::error_code ec;
      std::filesystem::create_directories(candidate, ec);
      auto canonical = std::filesystem::canonical(candidate, ec);
      if (!ec && free_of_mount_points(canonical)) return canonical.string();
    }
    throw std::runtime_error("no scratch folder without mount points on its way");
  }();
  return base;
}

}  // namespace

ScratchDir::ScratchDir() {
  std::string pattern = scratch_base() + "/zarvo-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::string& path, std::string_view content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool exists_nofollow(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string sha256_of(std::string_view content) {
  return update::sha256_hex(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
}

int in_mount_namespace(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      ::_exit(kNoMountNamespace);
    }
    int code = 99;
    try {
      code = body();
    } catch (...) {
      code = 98;
    }
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool bind_mount(const std::string& source, const std::string& target) {
  return ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

}  // namespace zarvo::testing
