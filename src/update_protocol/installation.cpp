/*
 * Decides whether a folder is an installation an update may touch and whether files inside it
 * still hold the expected bytes. validate_installation resolves the folder, the program-files root
 * and the registry's locations to real paths before comparing them, and hands back the canonical
 * folder that join_record_path expects as its base. join_record_path examines the path by name;
 * file_matches runs it first and then opens the same path again by handle. No state is kept
 * between calls, so a result describes the disk at the moment of the call.
 */
#include "src/update_protocol/installation.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "src/platform/real_path.h"
#include "src/platform/registry.h"
#include "src/platform/reparse_point.h"
#include "src/update_protocol/error_codes.h"
#include "src/update_protocol/record_path.h"
#include "src/update_protocol/text_codec.h"
#include "src/update_protocol/unique_fd.h"

namespace zarvo::update {

namespace {

constexpr std::uint64_t kMaxInstallLocationBytes = 32'768;

// True when `path` lies strictly below `folder`, compared component by component.
bool strictly_below(const std::string& path, const std::string& folder) {
  // Comparing components rather than text keeps out a sibling with a longer name: with folder /pf,
  // the path /pf/app passes, /pfx/app fails because pfx differs from pf, and /pf itself fails
  // because no component is left over.
  const std::filesystem::path child(path);
  const std::filesystem::path parent(folder);
  auto c = child.begin();
  for (auto p = parent.begin(); p != parent.end(); ++p, ++c) {
    if (p->empty()) continue;  // a trailing separator
    if (c == child.end() || *c != *p) return false;
  }
  for (; c != child.end(); ++c) {
    if (!c->empty()) return true;
  }
  return false;
}

// The InstallLocation of one uninstall key as canonical folder, or nullopt to try the next key.
std::optional<std::string> install_location(const platform::Registry& registry, const char* key_path) {
  auto key = registry.open_key(key_path, false);
  if (!key) return std::nullopt;
  auto info = key->query_info(kInstallLocationValue);
  if (!info || info->type != platform::kRegSz || info->size > kMaxInstallLocationBytes) return std::nullopt;
  auto value = key->read_value(kInstallLocationValue, kMaxInstallLocationBytes);
  if (!value || value->first != platform::kRegSz) return std::nullopt;
  const std::vector<std::uint8_t>& bytes = value->second;
  // Half the size in UTF-16 units, rounded up, zero-filled: an odd last byte keeps a zero high byte.
  std::vector<std::uint16_t> units((bytes.size() + 1) / 2, 0);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Even indexes fill the low byte and odd ones the high byte, so the five hex bytes 41 00 42 00
    // 43 give the three units 0041, 0042 and 0043.
    units[i / 2] |= static_cast<std::uint16_t>(bytes[i]) << ((i % 2) * 8);
  }
  std::string text = utf16le_to_utf8(units);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  // Quotes are peeled from both ends without the two positions passing each other, so a value of
  // nothing but quotes becomes empty text.
  std::size_t first = 0;
  while (first < text.size() && text[first] == '"') ++first;
  std::size_t last = text.size();
  while (last > first && text[last - 1] == '"') --last;
  return platform::real_path(text.substr(first, last - first));
}

}  // namespace

Result<bool> is_reparse_point(const std::string& path) {
  const auto probe = platform::probe_reparse_point(AT_FDCWD, path.c_str());
  if (probe.error != 0) return Error{codes::kStorageError};
  return probe.state == platform::ReparseState::ReparsePoint;
}

namespace {

// Whether the entry itself is a symbolic link; false when it does not exist.
Result<bool> is_symbolic_link(const std::string& path) {
  const auto probe = platform::probe_reparse_point(AT_FDCWD, path.c_str());
  if (probe.error != 0) return Error{codes::kStorageError};
  // A mount point is a reparse point too, so the second test is what lets mounts at or above the
  // base through.
  return probe.state == platform::ReparseState::ReparsePoint && probe.symbolic_link;
}

}  // namespace

Result<std::string> join_record_path(std::string_view base, std::string_view record_path) {
  if (!is_valid_record_path(record_path)) return Error{codes::kPathInvalid};

  // The base itself and each ancestor up to the root: no symbolic link.
  std::filesystem::path ancestor(base);
  while (!ancestor.empty()) {
    auto reparse = is_symbolic_link(ancestor.string());
    if (!reparse) return reparse.take_error();
    if (reparse.value()) return Error{codes::kPathInvalid};
    // The root is examined as well before the walk ends here: for /opt/app the entries tested are
    // /opt/app, /opt and /.
    if (ancestor == ancestor.root_path() || !ancestor.has_relative_path()) break;
    std::filesystem::path parent = ancestor.parent_path();
    if (parent == ancestor) break;
    ancestor = std::move(parent);
  }

  // Each prefix of the joined path, one component at a time: no symbolic link and no mount point.
  std::string joined(base);
  // For base /opt/app and record path java/bin/x the loop examines /opt/app/java,
  // /opt/app/java/bin and /opt/app/java/bin/x, so a link is met before anything beneath it is
  // looked up.
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = record_path.find('/', start);
    const std::string_view component =
        record_path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += component;
    auto reparse = is_reparse_point(joined);
    if (!reparse) return reparse.take_error();
    if (reparse.value()) return Error{codes::kPathInvalid};
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return joined;
}

Result<Installation> validate_installation(std::string_view directory, const ProtocolConfig& config) {
  auto canonical = platform::real_path(std::string(directory));
  if (!canonical) return Error{codes::kInstallationUnsupported};
  struct stat st {};
  if (::stat(canonical->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Error{codes::kInstallationUnsupported};

  auto program_files = platform::real_path(config.program_files_root.string());
  if (!program_files) return Error{codes::kInstallationUnsupported};
  if (!strictly_below(*canonical, *program_files)) return Error{codes::kInstallationUnsupported};

  const platform::Registry registry(config.registry_root);
  const char* matched = nullptr;
  for (const char* key_path : kUninstallKeys) {
    auto location = install_location(registry, key_path);
    if (location && *location == *canonical) {
      matched = key_path;
      break;
    }
  }
  if (matched == nullptr) return Error{codes::kInstallationUnsupported};

  // The joined path itself is dropped; the call is made for its checks.
  auto executable = join_record_path(*canonical, kProgramExecutable);
  if (!executable) return executable.take_error();
  return Installation{*canonical, matched};
}

bool file_matches(std::string_view base, const FileHash& entry) {
  if (!join_record_path(base, entry.path)) return false;

  // Walk down by handles so that nothing swapped in after the check above is followed.
  UniqueFd dir(::open(std::string(base).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) return false;
  std::size_t start = 0;
  UniqueFd file;
  while (true) {
    const std::size_t slash = entry.path.find('/', start);
    const std::string component = entry.path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (slash == std::string::npos) {
      // O_NONBLOCK keeps the open from hanging when the name is a FIFO; the fstat below then
      // refuses it as not regular. O_NOFOLLOW makes a link in the last position fail to open.
      file.reset(::openat(dir.get(), component.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      break;
    }
    // O_NOFOLLOW covers only the last component of a path, so the walk opens one component at a
    // time and each lookup starts from the folder already held.
    UniqueFd next(::openat(dir.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) return false;
    dir = std::move(next);
    start = slash + 1;
  }
  if (!file.valid()) return false;
  struct stat st {};
  // Taken from the open descriptor, so type and size belong to the very file that is hashed below,
  // and a wrong size saves reading it.
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != entry.bytes) {
    return false;
  }
  Sha256 hash;
  std::vector<std::uint8_t> buffer(kHashPieceBytes);
  while (true) {
    const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    hash.update(buffer.data(), static_cast<std::size_t>(n));
  }
  const std::string digest = hash.hex_digest();
  return digest.size() == entry.sha256.size() && digest == ascii_lower(entry.sha256);
}

bool base_files_match(std::string_view base, const std::vector<FileHash>& entries) {
  for (const auto& entry : entries) {
    if (!file_matches(base, entry)) return false;
  }
  return true;
}

}  // namespace zarvo::update
