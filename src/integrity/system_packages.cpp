/*
 * Reads dpkg's record files line by line. packages_with_paths finds which packages recorded a
 * wanted path, and package_files then lists one such package's files with their digests. A record
 * file that cannot be opened yields no lines and so counts as empty.
 */
#include "src/integrity/system_packages.h"

#include <algorithm>
#include <fstream>
#include <unordered_set>

namespace zarvo::integrity {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kListSuffix = ".list";

bool is_md5_hex(std::string_view text) {
  if (text.size() != 32) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

}  // namespace

std::vector<std::string> packages_with_paths(const fs::path& info_dir,
                                             const std::function<bool(const std::string&)>& wanted) {
  std::vector<std::string> found;
  std::error_code error;
  fs::directory_iterator it(info_dir, error);
  if (error) return found;
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    // The length test also skips a file named just ".list", which would give an empty package
    // name.
    if (name.size() <= kListSuffix.size() || !name.ends_with(kListSuffix)) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (wanted(line)) {
        found.push_back(name.substr(0, name.size() - kListSuffix.size()));
        // One match settles the package, so it is added once and the rest of its record is not
        // read.
        break;
      }
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<PackageFile> package_files(const fs::path& info_dir, const std::string& package) {
  std::vector<PackageFile> files;
  // Collected first, because each digest line below is looked up in it; without a ".list" record
  // the result is empty.
  std::unordered_set<std::string> listed;
  {
    std::ifstream list(info_dir / (package + ".list"));
    for (std::string line; std::getline(list, line);) listed.insert(line);
  }
  std::ifstream sums(info_dir / (package + ".md5sums"));
  for (std::string line; std::getline(sums, line);) {
    // "<32 hex digits>  <path relative to the root>"
    if (line.size() < 35 || line[32] != ' ') continue;
    // The shortest accepted line has 35 characters: 32 digits, two separators and a one-character
    // path.
    std::string_view digest(line.data(), 32);
    std::size_t start = 33;
    while (start < line.size() && line[start] == ' ') ++start;
    if (!is_md5_hex(digest) || start >= line.size()) continue;
    std::string path = line.substr(start);
    // The two records spell paths differently: "usr/bin/a" here is "/usr/bin/a" in the list.
    if (!listed.count("/" + path)) continue;
    std::string md5(digest);
    std::transform(md5.begin(), md5.end(), md5.begin(), [](char c) { return c >= 'A' && c <= 'F' ? c + 32 : c; });
    files.push_back(PackageFile{std::move(path), std::move(md5)});
  }
  return files;
}

}  // namespace zarvo::integrity
