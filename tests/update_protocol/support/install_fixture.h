// A per-machine installation for tests: a program-files folder, a registry root and an
// installation folder named by an uninstall key, all inside one scratch folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/platform/registry.h"
#include "src/update_protocol/installation.h"
#include "tests/update_protocol/support/scratch_dir.h"
#include "tests/update_protocol/support/token_builder.h"

namespace zarvo::testing {

// UTF-16LE bytes of an ASCII or UTF-8 text (BMP only), optionally followed by a NUL unit.
std::vector<std::uint8_t> utf16le(std::string_view text, bool with_nul = true);

class InstallFixture {
 public:
  // Creates the folders; the installation folder is registered under the second ("Zarvo PDF") key.
  explicit InstallFixture(std::string install_name = "Zarvo PDF");

  const std::string& root() const { return scratch_.path(); }
  const std::string& program_files() const { return program_files_; }
  const std::string& registry_root() const { return registry_root_; }
  const std::string& install_dir() const { return install_dir_; }
  std::string file(std::string_view relative) const { return install_dir_ + "/" + std::string(relative); }

  update::ProtocolConfig config(std::uint64_t now = kTestNow) const;
  platform::Registry registry() const { return platform::Registry(registry_root_); }

  // Writes InstallLocation of uninstall key `key_index` (0: "Zarvo PDF Upgrade Preview", 1: "Zarvo PDF").
  void set_value(int key_index, std::string_view name, std::uint32_t type, const std::vector<std::uint8_t>& data) const;
  void set_install_location(int key_index, std::string_view text) const;
  // The DisplayVersion stored under the key, decoded, or "" when there is none.
  std::string display_version(int key_index = 1) const;

 private:
  ScratchDir scratch_;
  std::string program_files_;
  std::string registry_root_;
  std::string install_dir_;
};

}  // namespace zarvo::testing
