/*
 * Turns a tool folder on disk into a sorted list of inventory entries, walking it recursively and
 * hashing each regular file.
 */
#include "src/integrity/inventory_builder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "src/update_protocol/text_codec.h"
#include "src/update_protocol/unique_fd.h"

namespace zarvo::integrity {

namespace fs = std::filesystem;

namespace {

std::string file_digest(const fs::path& path) {
  // O_NOFOLLOW makes the open fail if the last path component is a link.
  update::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) throw std::runtime_error("cannot read " + path.string());
  update::Sha256 hash;
  std::vector<std::uint8_t> buffer(65'536);
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    // A read interrupted by a signal is repeated; it is not an error.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("cannot read " + path.string());
    if (n == 0) break;
    hash.update(buffer.data(), static_cast<std::size_t>(n));
  }
  return hash.hex_digest();
}

}  // namespace

std::vector<Entry> list_tool_folder(const fs::path& folder) {
  std::vector<Entry> entries;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    // Looks at the entry itself, so a link shows up as a link and is refused below.
    const fs::file_status status = it->symlink_status();
    if (fs::is_directory(status)) continue;
    if (!fs::is_regular_file(status)) {
      throw std::runtime_error("tool folders must hold only folders and regular files: " + it->path().string());
    }
    const std::string relative = fs::relative(it->path(), folder).generic_string();
    entries.push_back(Entry{relative, static_cast<std::uint64_t>(fs::file_size(it->path())), file_digest(it->path())});
  }
  // Directory order is unspecified, so sorting makes the same folder give the same list. Bytes
  // decide: "a-b" comes before "a/b".
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
  return entries;
}

}  // namespace zarvo::integrity
