// The patch package file: magic, the patch token and the payloads of the files it writes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/patch_engine/patch_token.h"
#include "src/patch_engine/patcher_config.h"
#include "src/update_protocol/records.h"
#include "src/update_protocol/result.h"
#include "src/update_protocol/unique_fd.h"

namespace zarvo::patch {

inline constexpr char kPackageMagic[] = "ZARUROZIPATCH2\n";  // 15 bytes
inline constexpr std::size_t kPackageHeaderSize = 23;
inline constexpr std::uint64_t kMaxTokenBytes = 131'072;
inline constexpr std::uint64_t kMaxPackageBytes = 1'073'946'624;  // 1 GiB + 200 KiB

// A verified package: the token's claims and one payload per `files` entry, in order. The
// payloads stay in the package file, which is kept open: each was hashed once while the file was
// read, and is copied from there into its staged file when the patch is applied (in the kernel,
// or as a reflink where the file system offers one), so a package of a gigabyte is never held in
// memory. The file's identity and change time are taken when it is read; a copy from a file that
// changed since then is refused, and the installed result is hashed again before the commit, so
// nothing but the verified bytes can be committed.
class PatchPackage {
 public:
  PatchPackage() = default;
  PatchPackage(PatchPackage&&) = default;
  PatchPackage& operator=(PatchPackage&&) = default;
  PatchPackage(const PatchPackage&) = delete;
  PatchPackage& operator=(const PatchPackage&) = delete;

  Patch claims;
  std::size_t payload_count() const { return payloads_.size(); }
  std::uint64_t payload_size(std::size_t i) const { return payloads_[i].size; }
  // Lower-case hexadecimal SHA-256 of payload i, as it was read.
  const std::string& payload_sha256(std::size_t i) const { return payloads_[i].sha256; }

  // Appends payload i to the open file `to`. PATCH_STORAGE_ERROR when it cannot be copied;
  // UPDATE_CHECKSUM_FAILED when the package file changed since it was read.
  update::Status copy_payload(const PatcherConfig& config, std::size_t i, int to) const;

 private:
  friend update::Result<PatchPackage> read_patch_package(const PatcherConfig&, const std::string&,
                                                         const update::Manifest&, std::string_view);
  struct Payload {
    std::uint64_t offset;
    std::uint64_t size;
    std::string sha256;
  };
  struct Identity {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t change_sec = 0, change_nsec = 0, modify_sec = 0, modify_nsec = 0;
    bool operator==(const Identity&) const = default;
  };
  static std::optional<Identity> identity_of(int fd);
  update::UniqueFd file_;
  Identity identity_;
  std::vector<Payload> payloads_;
};

// Reads and verifies the package against the verified manifest with the embedded key.
// PATCH_PACKAGE_INVALID, PATCH_BASE_MISMATCH, UPDATE_SIGNATURE_INVALID, UPDATE_CONFIG_INVALID,
// UPDATE_MANIFEST_INVALID or UPDATE_CHECKSUM_FAILED.
update::Result<PatchPackage> read_patch_package(const PatcherConfig& config, const std::string& path,
                                                const update::Manifest& manifest, std::string_view key_pem);

}  // namespace zarvo::patch
