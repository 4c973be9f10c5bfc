// The patch package file: magic, the patch token and the payloads of the files it writes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "patch_engine/patch_token.h"
#include "patch_engine/patcher_config.h"
#include "update_protocol/records.h"
#include "update_protocol/result.h"

namespace zarvo::patch {

inline constexpr char kPackageMagic[] = "ZARUROZIPATCH2\n";  // 15 bytes
inline constexpr std::size_t kPackageHeaderSize = 23;
inline constexpr std::uint64_t kMaxTokenBytes = 131'072;
inline constexpr std::uint64_t kMaxPackageBytes = 1'073'946'624;  // 1 GiB + 200 KiB

// A verified package in memory: the token's claims and one payload per `files` entry, in order.
// The payloads are views into the one buffer read from the file, so the package is moved, never
// copied.
class PatchPackage {
 public:
  PatchPackage() = default;
  PatchPackage(PatchPackage&&) = default;
  PatchPackage& operator=(PatchPackage&&) = default;
  PatchPackage(const PatchPackage&) = delete;
  PatchPackage& operator=(const PatchPackage&) = delete;

  Patch claims;
  std::size_t payload_count() const { return ranges_.size(); }
  std::span<const std::uint8_t> payload(std::size_t i) const {
    return std::span<const std::uint8_t>(data_.data() + ranges_[i].first, ranges_[i].second);
  }
  void set_data(std::vector<std::uint8_t> data) { data_ = std::move(data); }
  void add_payload(std::uint64_t offset, std::uint64_t size) { ranges_.emplace_back(offset, size); }

 private:
  std::vector<std::uint8_t> data_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges_;
};

// Reads and verifies the package against the verified manifest with the embedded key.
// PATCH_PACKAGE_INVALID, PATCH_BASE_MISMATCH, UPDATE_SIGNATURE_INVALID, UPDATE_CONFIG_INVALID,
// UPDATE_MANIFEST_INVALID or UPDATE_CHECKSUM_FAILED.
update::Result<PatchPackage> read_patch_package(const PatcherConfig& config, const std::string& path,
                                                const update::Manifest& manifest, std::string_view key_pem);

}  // namespace zarvo::patch
