// The patch package file: magic, the patch token and the payloads of the files it writes.
#pragma once

#include <cstdint>
#include <optional>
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

// The package file's bytes in memory: an anonymous private mapping, populated in one step when it
// is made (a buffer of a gigabyte is then not faulted in page by page), released when dropped.
class PackageBytes {
 public:
  PackageBytes() = default;
  explicit PackageBytes(std::span<const std::uint8_t> bytes);  // a copy
  static std::optional<PackageBytes> allocate(std::size_t capacity);
  PackageBytes(PackageBytes&& other) noexcept;
  PackageBytes& operator=(PackageBytes&& other) noexcept;
  PackageBytes(const PackageBytes&) = delete;
  PackageBytes& operator=(const PackageBytes&) = delete;
  ~PackageBytes();

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  void resize(std::size_t size) { size_ = size <= capacity_ ? size : capacity_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A verified package in memory: the token's claims and one payload per `files` entry, in order.
// The payloads are views into the one buffer read from the file, so the package is moved, never
// copied. Each payload's SHA-256 is computed once, when it is added, and kept beside it: the
// buffer cannot change afterwards, so later checks compare against that digest instead of hashing
// hundreds of megabytes again.
class PatchPackage {
 public:
  PatchPackage() = default;
  PatchPackage(PatchPackage&&) = default;
  PatchPackage& operator=(PatchPackage&&) = default;
  PatchPackage(const PatchPackage&) = delete;
  PatchPackage& operator=(const PatchPackage&) = delete;

  explicit PatchPackage(PackageBytes data) : data_(std::move(data)) {}

  Patch claims;
  std::size_t payload_count() const { return payloads_.size(); }
  std::span<const std::uint8_t> payload(std::size_t i) const {
    return std::span<const std::uint8_t>(data_.data() + payloads_[i].offset, payloads_[i].size);
  }
  // Lower-case hexadecimal SHA-256 of payload i.
  const std::string& payload_sha256(std::size_t i) const { return payloads_[i].sha256; }
  // Adds the bytes [offset, offset + size) of the buffer as the next payload and hashes them.
  void add_payload(std::uint64_t offset, std::uint64_t size);

 private:
  struct Payload {
    std::uint64_t offset;
    std::uint64_t size;
    std::string sha256;
  };
  PackageBytes data_;
  std::vector<Payload> payloads_;
};

// Reads and verifies the package against the verified manifest with the embedded key.
// PATCH_PACKAGE_INVALID, PATCH_BASE_MISMATCH, UPDATE_SIGNATURE_INVALID, UPDATE_CONFIG_INVALID,
// UPDATE_MANIFEST_INVALID or UPDATE_CHECKSUM_FAILED.
update::Result<PatchPackage> read_patch_package(const PatcherConfig& config, const std::string& path,
                                                const update::Manifest& manifest, std::string_view key_pem);

}  // namespace zarvo::patch
