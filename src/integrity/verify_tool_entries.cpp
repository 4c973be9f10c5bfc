/*
 * Compares the files below one folder with a list of paths, digests and optional sizes, and sorts
 * each entry that fails into missing or damaged. Both public functions turn their lists into a
 * common form and hand it to verify_expected, which checks short lists in the calling thread and
 * splits longer ones among worker threads. Each worker has its own FolderChecker and partial
 * status, so only the progress count and the reporter are shared. For one entry the checker cleans
 * the path, resolves its directory inside the root, inspects the file and hashes it last. The
 * overall state is decided after all partial results are merged.
 */
#include "src/integrity/verify_tool_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include <openssl/evp.h>

#include "src/lib/file_io.h"
#include "src/platform/hex_text.h"
#include "src/platform/real_path.h"

namespace zarvo::integrity {

namespace fs = std::filesystem;

namespace {

// Size of the buffer each checker owns for its whole life; a file longer than this is hashed in
// several reads.
constexpr std::size_t kReadBlock = 65'536;

// What one listed file must be: its path relative to the folder, its size when the list records
// one, and its digest in lower-case hexadecimal.
struct ExpectedFile {
  // Both pointers borrow from the caller's list, which must stay alive and unchanged until the
  // check returns. The worker threads are joined before that, so none of them outlives the
  // strings.
  const std::string* path;
  std::optional<std::uint64_t> bytes;
  const std::string* digest;
};

// The digest a list records: SHA-256 in the tool inventory, MD5 in dpkg's records.
enum class DigestKind { Sha256, Md5 };

// Hashes from the descriptor's current position to the end of the file and leaves the descriptor
// open for the caller. The buffer must not be empty: a read of zero bytes returns 0, which the
// loop takes for the end of the file.
std::optional<std::string> hex_digest_of_fd(int fd, DigestKind kind, std::vector<std::uint8_t>& buffer) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), kind == DigestKind::Sha256 ? EVP_sha256() : EVP_md5(), nullptr) != 1) {
    return std::nullopt;
  }
  while (true) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // A signal may interrupt the read before any data arrives; that is no read error, so the same
    // read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n)) != 1) return std::nullopt;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return std::nullopt;
  return hex_text(digest, length);
}

// Compares whole components, not just a text prefix. With root "/opt/tools", the path
// "/opt/tools2/x" shares the first 10 characters, but the next one is '2' instead of '/', so it
// lies outside.
bool within(const std::string& path, const std::string& root) {
  if (path == root) return true;
  // The root "/" already ends in the separator, so the general test below would look for a second
  // one and refuse "/usr".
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
  // Setting start one past the separator ends the loop after the last part, where sep equals the
  // size. So "a/./b//c" gives a, b, c, and "a/" gives just a.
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
  FolderChecker(const fs::path& folder, DigestKind kind)
      : folder_(folder), root_(platform::real_path(folder.string())), kind_(kind) {}

  // Puts the path into at most one of the two lists. An unusable path counts as damaged, while a
  // directory that cannot be resolved inside the root counts as missing.
  void check(const ExpectedFile& entry, ToolStatus& status) {
    const std::string& path = *entry.path;
    auto parts = plain_components(path);
    if (!parts) {
      status.damaged.push_back(path);
      return;
    }
    std::string relative_dir;
    // Joins every component but the last, which is the file name; a file directly in the folder
    // leaves this text empty.
    for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
      if (!relative_dir.empty()) relative_dir += '/';
      relative_dir += (*parts)[i];
    }
    const std::optional<std::string>& dir = canonical_dir(relative_dir);
    if (!dir) {
      status.missing.push_back(path);
      return;
    }
    // For the directory "/" the prefix is left out, so the result is "/name" and not "//name".
    const std::string file = (*dir == "/" ? std::string() : *dir) + "/" + parts->back();
    struct stat st {};
    // lstat does not follow a link in the last component, so a link is seen as a link and fails
    // the regular-file test below.
    if (::lstat(file.c_str(), &st) != 0) {
      status.missing.push_back(path);
      return;
    }
    // dpkg records no size: there any regular file is hashed.
    if (!S_ISREG(st.st_mode) || (entry.bytes && static_cast<std::uint64_t>(st.st_size) != *entry.bytes)) {
      status.damaged.push_back(path);
      return;
    }
    // Counts files that reach hashing, including those whose digest then turns out wrong.
    ++status.checked;
    // Without a listed size, the size just seen is passed on, so that digest() can notice a file
    // that changed size before it was opened.
    const std::string found = digest(file, entry.bytes ? *entry.bytes : static_cast<std::uint64_t>(st.st_size));
    if (found.empty() || found != *entry.digest) status.damaged.push_back(path);
  }

 private:
  // Resolves a directory once and remembers the answer, failures included, so many files in one
  // directory cost one lookup. The returned reference stays valid when the map grows, because
  // unordered_map does not move its elements.
  const std::optional<std::string>& canonical_dir(const std::string& relative) {
    auto it = dirs_.find(relative);
    if (it != dirs_.end()) return it->second;
    std::optional<std::string> value;
    if (root_) {
      auto resolved = platform::real_path(relative.empty() ? folder_.string() : (folder_ / relative).string());
      // Links between directories are accepted as long as the resolved target is still inside the
      // resolved root.
      if (resolved && within(*resolved, *root_)) value = std::move(resolved);
    }
    return dirs_.emplace(relative, std::move(value)).first->second;
  }

  // The file's digest, or "" when it cannot be opened or read as the regular file it was.
  std::string digest(const std::string& file, std::uint64_t bytes) {
    // O_NOFOLLOW refuses a link that took the file's place after lstat, and O_NONBLOCK keeps the
    // open from waiting if a FIFO did.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    std::string out;
    // Kind and size are tested again on the open descriptor, since the name may by now lead to
    // another file than the one lstat saw.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == bytes) {
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
      if (auto hex = hex_digest_of_fd(fd, kind_, buffer_)) out = std::move(*hex);
    }
    ::close(fd);
    return out;
  }

  fs::path folder_;
  // Empty when the folder cannot be resolved; every entry with a usable path is then reported
  // missing.
  std::optional<std::string> root_;
  DigestKind kind_;
  // Has no lock, so a checker must stay within one thread.
  std::unordered_map<std::string, std::optional<std::string>> dirs_;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(kReadBlock);
};

// Expects the complete lists. An empty list of entries gives "ready" without a look at the folder;
// otherwise stat only separates an unreachable folder from one with faulty files.
void decide_state(ToolStatus& status, const fs::path& folder) {
  if (status.missing.empty() && status.damaged.empty()) {
    status.state = "ready";
    return;
  }
  struct stat st {};
  status.state = ::stat(folder.c_str(), &st) != 0 ? "missing" : "damaged";
}

}  // namespace

namespace {

template <class T>
std::vector<ToolStatus> hash_parallel(const std::vector<T>& entries,
                                      const std::function<ToolStatus(std::span<const T> chunk)>& check_chunk) {
  const std::size_t n = entries.size();
  // Rounds up so that no more than kHashThreads chunks arise: 501 entries give (501 + 3) / 4 =
  // 126, hence chunks of 126, 126, 126 and 123.
  const std::size_t chunk = (n + kHashThreads - 1) / kHashThreads;
  std::vector<std::span<const T>> chunks;
  for (std::size_t start = 0; start < n; start += chunk) {
    chunks.emplace_back(entries.data() + start, std::min(chunk, n - start));
  }
  std::vector<ToolStatus> results(chunks.size());
  // Each thread writes its own element, so no lock is needed. vector<bool> would not do here,
  // because it packs neighbouring flags into shared storage.
  std::vector<char> failed(chunks.size(), 0);
  std::vector<std::thread> threads;
  bool start_failed = false;
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    try {
      threads.emplace_back([&, c] {
        // An exception that left the thread function would end the process, so it becomes a flag
        // that is read after the join.
        try {
          results[c] = check_chunk(chunks[c]);
        } catch (...) {
          failed[c] = 1;
        }
      });
    } catch (...) {
      // Throwing here would destroy threads that are still joinable, which ends the process; the
      // error waits until those already started are joined.
      start_failed = true;
      break;
    }
  }
  for (auto& t : threads) t.join();
  if (start_failed) throw std::runtime_error("integrity worker");
  for (char f : failed) {
    if (f) throw std::runtime_error("integrity worker");
  }
  // Results stand in chunk order, not in order of completion, so the merged lists keep the order
  // of the entries.
  return results;
}

// The check of one folder against one list of expected files, shared by both kinds of list.
ToolStatus verify_expected(const std::string& id, const std::string& name, const fs::path& folder,
                           const std::vector<ExpectedFile>& entries, DigestKind kind, const std::string& repair,
                           const ProgressReporter& reporter) {
  ToolStatus status;
  status.id = id;
  status.name = name;
  status.repair = repair;
  status.folder = path_text(folder);
  const std::uint64_t total = entries.size();

  if (entries.size() < kParallelThreshold) {
    FolderChecker checker(folder, kind);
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
  // Adds the entries finished since the thread's last report. A chunk of 126 reports 0 at its
  // start, 100 at index 100 and the remaining 26 after its loop.
  auto report = [&](std::uint64_t added) {
    const std::uint64_t done = finished.fetch_add(added) + added;
    if (!reporter) return;
    std::lock_guard<std::mutex> lock(report_mutex);
    reporter(done, total);
  };
  auto partials = hash_parallel<ExpectedFile>(entries, [&](std::span<const ExpectedFile> chunk) {
    ToolStatus part;
    FolderChecker checker(folder, kind);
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
  // The partial results carry only counts and paths; id, name, folder and repair text were already
  // set on the merged status.
  for (ToolStatus& part : partials) {
    status.checked += part.checked;
    status.missing.insert(status.missing.end(), part.missing.begin(), part.missing.end());
    status.damaged.insert(status.damaged.end(), part.damaged.begin(), part.damaged.end());
  }
  decide_state(status, folder);
  return status;
}

}  // namespace

ToolStatus verify_tool_entries(const std::string& id, const std::string& name, const fs::path& folder,
                               const std::vector<Entry>& entries, const std::string& repair,
                               const ProgressReporter& reporter) {
  std::vector<ExpectedFile> expected;
  expected.reserve(entries.size());
  for (const Entry& e : entries) expected.push_back(ExpectedFile{&e.path, e.bytes, &e.sha256});
  return verify_expected(id, name, folder, expected, DigestKind::Sha256, repair, reporter);
}

ToolStatus verify_package_files(const std::string& id, const std::string& name, const fs::path& root,
                                const std::vector<PackageFile>& files, const std::string& repair,
                                const ProgressReporter& reporter) {
  std::vector<ExpectedFile> expected;
  expected.reserve(files.size());
  // dpkg's records have no size, so nullopt turns off the comparison with a listed size.
  for (const PackageFile& f : files) expected.push_back(ExpectedFile{&f.path, std::nullopt, &f.md5});
  return verify_expected(id, name, root, expected, DigestKind::Md5, repair, reporter);
}

}  // namespace zarvo::integrity
