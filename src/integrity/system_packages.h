// The files of the system's Debian packages, as dpkg recorded them: "<package>.list" in dpkg's info
// folder names every path a package installed, and "<package>.md5sums" the MD5 digest of each of
// its regular files when it was unpacked. A tool that the program takes from the system (the office
// suite, the Java runtime, WebKitGTK) is checked against these records.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zarvo::integrity {

// A file a package installed: its path relative to the system's root ('/'-separated, as dpkg
// records it without the leading '/') and the MD5 digest dpkg recorded, lower-case hexadecimal.
// MD5 is the only digest dpkg keeps for installed files; it reveals damage, it is no proof
// against someone who wants a changed file to pass.
struct PackageFile {
  std::string path;
  std::string md5;
  bool operator==(const PackageFile&) const = default;
};

// The packages ("name" or "name:arch", as their record files are named) of which some recorded path
// (absolute, as in the ".list" file) satisfies `wanted`, sorted by name. An info folder that cannot
// be read gives none.
std::vector<std::string> packages_with_paths(const std::filesystem::path& info_dir,
                                             const std::function<bool(const std::string&)>& wanted);

// The regular files `package` installed: the entries of its ".md5sums" record whose path its
// ".list" record also names (a file the installation left out is no file of this system), in the
// record's order. Lines that do not read are skipped.
std::vector<PackageFile> package_files(const std::filesystem::path& info_dir, const std::string& package);

}  // namespace zarvo::integrity
