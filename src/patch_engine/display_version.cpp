/*
 * Stores a version string in a registry key as UTF-16 text. The version is parsed before the key
 * is opened, so malformed text changes nothing; then the value is set and flushed, and the first
 * step that fails decides the error.
 */
#include "src/patch_engine/display_version.h"

#include <vector>

#include "src/patch_engine/fault_points.h"
#include "src/update_protocol/error_codes.h"
#include "src/update_protocol/version.h"

namespace zarvo::patch {

using update::Error;
namespace codes = update::codes;

update::Result<platform::RegistryKey> open_uninstall_key(const PatcherConfig& config, const std::string& key_path,
                                                         bool for_writing) {
  const platform::Registry registry(config.protocol.registry_root);
  auto key = registry.open_key(key_path, for_writing);
  if (!key) return Error{codes::kInstallationUnsupported};
  return std::move(*key);
}

update::Status write_display_version(const PatcherConfig& config, const std::string& key_path, const std::string& version) {
  if (auto parsed = update::parse_version(version); !parsed) return parsed.take_error();
  auto key = open_uninstall_key(config, key_path, true);
  if (!key) return key.take_error();
  // The version is ASCII digits and dots: one UTF-16 unit per byte, then the NUL unit.
  std::vector<std::uint8_t> data;
  // Two bytes per character plus two for the terminator: "1.0.3" takes (5 + 1) * 2 = 12 bytes, low
  // byte first.
  data.reserve((version.size() + 1) * 2);
  for (char c : version) {
    data.push_back(static_cast<std::uint8_t>(c));
    data.push_back(0);
  }
  data.push_back(0);
  data.push_back(0);
  if (ZARVO_FAIL_POINT(config, "registry-set") || !key->set_value(kDisplayVersionValue, platform::kRegSz, data)) {
    return Error{codes::kRegistryError};
  }
  // The value is already set when this step fails, so an error here does not mean the old version
  // is still in place.
  if (ZARVO_FAIL_POINT(config, "registry-flush") || !key->flush()) return Error{codes::kRegistryError};
  ZARVO_CRASH_POINT(config, "registry-written");
  return {};
}

}  // namespace zarvo::patch
