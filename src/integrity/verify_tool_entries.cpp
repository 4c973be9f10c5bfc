#include "integrity/verify_tool_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "lib/file_io.h"
#include "update_protocol/text_codec.h"

namespace zarvo::integrity {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadBlock = 65'536;

std::optional<std::string> real_path(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

bool within(const std::string& path, const std::string& root) {
  if (path == root) return true;
  if (root == "/") return path.size() > 1 && path[0] == '/';
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// The entry's path as plain components: '/' and '\' both separate; empty components and "." after
// the first component are dropped. A root, a leading ".", "..", a drive-like part or a NUL make the
// path unusable (nullopt).
std::optional<std::vector<std::string>> plain_components(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.front() == '\\') return std::nullopt;
  std::vector<std::string> out;
  std::size_t start = 0;
  bool first = true;
  while (start <= path.size()) {
    std::size_t sep = path.find_first_of("/\\", start);
    if (sep == std::string::npos) sep = path.size();
    std::string part = path.substr(start, sep - start);
    start = sep + 1;
    if (part.empty()) continue;
    if (part == ".") {
      if (first) return std::nullopt;
      continue;
    }
    first = false;
    if (part == ".." || part.find(':') != std::string::npos || part.find('\0') != std::string::npos) {
      return std::nullopt;
    }
    out.push_back(std::move(part));
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// One thread's checker: the folder's canonical root, its own folder cache and read buffer.
class FolderChecker {
 public:
  explicit FolderChecker(const fs::path& folder) : folder_(folder), root_(real_path(folder.string())) {}

  void check(const Entry& entry, ToolStatus& status) {
    auto parts = plain_components(entry.path);
    if (!parts) {
      status.damaged.push_back(entry.path);
      return;
    }
    std::string relative_dir;
    for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
      if (!relative_dir.empty()) relative_dir += '/';
      relative_dir += (*parts)[i];
    }
    const std::optional<std::string>& dir = canonical_dir(relative_dir);
    if (!dir) {
      status.missing.push_back(entry.path);
      return;
    }
    const std::string file = (*dir == "/" ? std::string() : *dir) + "/" + parts->back();
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
      status.missing.push_back(entry.path);
      return;
    }
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != entry.bytes) {
      status.damaged.push_back(entry.path);
      return;
    }
    ++status.checked;
    const std::string found = digest(file, entry.bytes);
    if (found.empty() || found != entry.sha256) status.damaged.push_back(entry.path);
  }

 private:
  const std::optional<std::string>& canonical_dir(const std::string& relative) {
    auto it = dirs_.find(relative);
    if (it != dirs_.end()) return it->second;
    std::optional<std::string> value;
    if (root_) {
      auto resolved = real_path(relative.empty() ? folder_.string() : (folder_ / relative).string());
      if (resolved && within(*resolved, *root_)) value = std::move(resolved);
    }
    return dirs_.emplace(relative, std::move(value)).first->second;
  }

  // The file's SHA-256, or "" when it cannot be opened or read as the regular file it was.
  std::string digest(const std::string& file, std::uint64_t bytes) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    std::string out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == bytes) {
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
      update::Sha256 hash;
      bool ok = true;
      while (true) {
        const ssize_t n = ::read(fd, buffer_.data(), buffer_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          ok = false;
          break;
        }
        if (n == 0) break;
        hash.update(buffer_.data(), static_cast<std::size_t>(n));
      }
      if (ok) out = hash.hex_digest();
    }
    ::close(fd);
    return out;
  }

  fs::path folder_;
  std::optional<std::string> root_;
  std::unordered_map<std::string, std::optional<std::string>> dirs_;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(kReadBlock);
};

void decide_state(ToolStatus& status, const fs::path& folder) {
  if (status.missing.empty() && status.damaged.empty()) {
    status.state = "ready";
    return;
  }
  struct stat st {};
  status.state = ::stat(folder.c_str(), &st) != 0 ? "missing" : "damaged";
}

}  // namespace

std::vector<ToolStatus> hash_entries_parallel(
    const std::vector<Entry>& entries,
    const std::function<ToolStatus(std::span<const Entry> chunk)>& check_chunk) {
  const std::size_t n = entries.size();
  const std::size_t chunk = (n + kHashThreads - 1) / kHashThreads;
  std::vector<std::span<const Entry>> chunks;
  for (std::size_t start = 0; start < n; start += chunk) {
    chunks.emplace_back(entries.data() + start, std::min(chunk, n - start));
  }
  std::vector<ToolStatus> results(chunks.size());
  std::vector<char> failed(chunks.size(), 0);
  std::vector<std::thread> threads;
  bool start_failed = false;
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    try {
      threads.emplace_back([&, c] {
        try {
          results[c] = check_chunk(chunks[c]);
        } catch (...) {
          failed[c] = 1;
        }
      });
    } catch (...) {
      start_failed = true;
      break;
    }
  }
  for (auto& t : threads) t.join();
  if (start_failed) throw std::runtime_error("integrity worker");
  for (char f : failed) {
    if (f) throw std::runtime_error("integrity worker");
  }
  return results;
}

ToolStatus verify_tool_entries(const std::string& id, const std::string& name, const fs::path& folder,
                               const std::vector<Entry>& entries, const std::string& repair,
                               const ProgressReporter& reporter) {
  ToolStatus status;
  status.id = id;
  status.name = name;
  status.repair = repair;
  status.folder = path_text(folder);
  const std::uint64_t total = entries.size();

  if (entries.size() < kParallelThreshold) {
    FolderChecker checker(folder);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (reporter && i % kReportEvery == 0) reporter(i, total);
      checker.check(entries[i], status);
    }
    if (reporter) reporter(total, total);
    decide_state(status, folder);
    return status;
  }

  std::atomic<std::uint64_t> finished{0};
  std::mutex report_mutex;
  auto report = [&](std::uint64_t added) {
    const std::uint64_t done = finished.fetch_add(added) + added;
    if (!reporter) return;
    std::lock_guard<std::mutex> lock(report_mutex);
    reporter(done, total);
  };
  auto partials = hash_entries_parallel(entries, [&](std::span<const Entry> chunk) {
    ToolStatus part;
    FolderChecker checker(folder);
    std::size_t reported = 0;
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      if (i % kReportEvery == 0) {
        report(i - reported);
        reported = i;
      }
      checker.check(chunk[i], part);
    }
    report(chunk.size() - reported);
    return part;
  });
  for (ToolStatus& part : partials) {
    status.checked += part.checked;
    status.missing.insert(status.missing.end(), part.missing.begin(), part.missing.end());
    status.damaged.insert(status.damaged.end(), part.damaged.begin(), part.damaged.end());
  }
  decide_state(status, folder);
  return status;
}

}  // namespace zarvo::integrity
