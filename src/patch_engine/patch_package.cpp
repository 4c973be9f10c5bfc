#include "src/patch_engine/patch_package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "src/patch_engine/file_list.h"
#include "src/patch_engine/io.h"
#include "src/patch_engine/parallel_jobs.h"
#include "src/update_protocol/error_codes.h"
#include "src/update_protocol/jws.h"
#include "src/update_protocol/text_codec.h"
#include "src/update_protocol/unique_fd.h"

namespace zarvo::patch {

using update::Error;
namespace codes = update::codes;

namespace {

constexpr std::uint64_t kMaxTokenLifetime = 2'678'400;

// Reads exactly `size` bytes at the file's current position; false on a failure or an early end.
bool read_exact(int fd, std::uint8_t* out, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, out, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads exactly `size` bytes at `offset` (the file position is left alone); false on a failure or
// an early end.
bool pread_exact(int fd, std::uint8_t* out, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

bool same_file_lists(const std::vector<update::FileHash>& a, const std::vector<update::FileHash>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].bytes != b[i].bytes || a[i].path != b[i].path || a[i].sha256 != b[i].sha256) return false;
  }
  return true;
}

}  // namespace

std::optional<PatchPackage::Identity> PatchPackage::identity_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  Identity id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = static_cast<std::uint64_t>(st.st_size);
  id.change_sec = st.st_ctim.tv_sec;
  id.change_nsec = st.st_ctim.tv_nsec;
  id.modify_sec = st.st_mtim.tv_sec;
  id.modify_nsec = st.st_mtim.tv_nsec;
  return id;
}

update::Status PatchPackage::copy_payload(const PatcherConfig& config, std::size_t i, int to) const {
  // Only from the file exactly as it was read and hashed: any write to it since changed its
  // change time (which no caller can set back).
  auto unchanged = [&] {
    auto now = identity_of(file_.get());
    return now && *now == identity_;
  };
  if (!unchanged()) return Error{codes::kChecksumFailed};
  auto copied = io::copy_range(config, file_.get(), payloads_[i].offset, to, payloads_[i].size);
  if (copied == io::CopyOutcome::ShortSource) return Error{codes::kChecksumFailed};
  if (copied != io::CopyOutcome::Copied) return Error{codes::kStorageError};
  if (!unchanged()) return Error{codes::kChecksumFailed};
  return {};
}

update::Result<PatchPackage> read_patch_package(const PatcherConfig& config, const std::string& path,
                                                const update::Manifest& manifest, std::string_view key_pem) {
  // The file, its size and its magic. It is read once: the header and the token now, from the
  // start, the payloads below, each hashed as it is read.
  PatchPackage package;
  package.file_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!package.file_.valid()) return Error{codes::kPackageInvalid};
  const int fd = package.file_.get();
  auto identity = PatchPackage::identity_of(fd);
  if (!identity || identity->size > kMaxPackageBytes) return Error{codes::kPackageInvalid};
  const std::uint64_t file_size = identity->size;
  std::uint8_t header[kPackageHeaderSize];
  if (file_size < 15 || !read_exact(fd, header, 15) || std::memcmp(header, kPackageMagic, 15) != 0 ||
      file_size < kPackageHeaderSize || !read_exact(fd, header + 15, kPackageHeaderSize - 15)) {
    return Error{codes::kPackageInvalid};
  }

  // The token.
  std::uint64_t token_length = 0;
  for (int i = 7; i >= 0; --i) token_length = (token_length << 8) | header[15 + i];
  if (token_length == 0 || token_length > kMaxTokenBytes || token_length > file_size - kPackageHeaderSize) {
    return Error{codes::kPackageInvalid};
  }
  std::string token(token_length, '\0');
  if (!read_exact(fd, reinterpret_cast<std::uint8_t*>(token.data()), token.size())) return Error{codes::kPackageInvalid};
  if (!update::is_valid_utf8(token)) return Error{codes::kPackageInvalid};

  // Signature and claims.
  auto verified = verify_patch_token(token, key_pem, update::kPatchTokenType, config.protocol.clock);
  if (!verified) return verified.take_error();
  Patch claims = std::move(verified).value();

  // The claims against the verified manifest.
  if (!manifest.delivery) return Error{codes::kBaseMismatch};
  const update::Delivery& delivery = *manifest.delivery;
  if (claims.schemaVersion != 1 || claims.iss != update::kExpectedIssuer || claims.aud != update::kExpectedAudience ||
      claims.product != update::kExpectedProduct || claims.platform != update::kExpectedPlatform ||
      claims.version != manifest.version || claims.baseVersion != delivery.baseVersion ||
      claims.baseId != delivery.baseId || !same_file_lists(claims.baseFiles, delivery.baseFiles)) {
    return Error{codes::kPackageInvalid};
  }

  // The time window, reading the clock afresh for each comparison.
  const std::uint64_t now_for_iat = config.protocol.clock();
  if (claims.iat > now_for_iat && claims.iat - now_for_iat > 60) return Error{codes::kPackageInvalid};
  if (!(claims.exp > config.protocol.clock())) return Error{codes::kPackageInvalid};
  if (!(claims.iat < claims.exp)) return Error{codes::kPackageInvalid};
  if (claims.exp - claims.iat > kMaxTokenLifetime) return Error{codes::kPackageInvalid};

  // The file lists, and the program among the files.
  if (auto files = validate_file_list(claims.files, FileListKind::Files); !files) return files.take_error();
  if (auto base = validate_file_list(claims.baseFiles, FileListKind::BaseFiles); !base) return base.take_error();
  bool has_program = false;
  for (const auto& entry : claims.files) has_program = has_program || entry.path == kProgramExecutable;
  if (!has_program) return Error{codes::kPackageInvalid};

  // The payloads, back to back up to the very end of the file. Their places follow from the
  // list alone; up to the first one that does not fit in the file, each is read at its offset and
  // hashed in pieces, several at a time on a few threads, and the results are then judged in list
  // order so that the first failing payload decides the error.
  std::vector<std::uint64_t> offsets;
  std::uint64_t offset = kPackageHeaderSize + token_length;
  for (const auto& entry : claims.files) {
    if (entry.bytes > UINT64_MAX - offset || offset + entry.bytes > file_size) break;
    offsets.push_back(offset);
    offset += entry.bytes;
  }
  struct Hashed {
    bool read = false;
    std::uint8_t first[2] = {0, 0};
    std::string sha256;
  };
  std::vector<Hashed> hashed(offsets.size());
  run_parallel_jobs(offsets.size(), [&](std::size_t i) {
    std::vector<std::uint8_t> buffer(update::kHashPieceBytes);
    update::Sha256 hash;
    const std::uint64_t size = claims.files[i].bytes;
    for (std::uint64_t done = 0; done < size;) {
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, buffer.size()));
      if (!pread_exact(fd, buffer.data(), piece, offsets[i] + done)) return;
      if (done == 0) std::memcpy(hashed[i].first, buffer.data(), std::min<std::size_t>(piece, 2));
      hash.update(buffer.data(), piece);
      done += piece;
    }
    hashed[i].sha256 = hash.hex_digest();
    hashed[i].read = true;
  });
  for (std::size_t i = 0; i < claims.files.size(); ++i) {
    const auto& entry = claims.files[i];
    if (i >= offsets.size() || !hashed[i].read) return Error{codes::kPackageInvalid};
    package.payloads_.push_back(PatchPackage::Payload{offsets[i], entry.bytes, std::move(hashed[i].sha256)});
    if (package.payload_sha256(i) != update::ascii_lower(entry.sha256)) return Error{codes::kChecksumFailed};
    if (entry.path == kProgramExecutable &&
        (entry.bytes < 2 || hashed[i].first[0] != 'M' || hashed[i].first[1] != 'Z')) {
      return Error{codes::kChecksumFailed};
    }
  }
  if (offset != file_size) return Error{codes::kPackageInvalid};
  // The file ends where its size said, and did not change while it was read.
  std::uint8_t extra = 0;
  if (::pread(fd, &extra, 1, static_cast<off_t>(file_size)) != 0) return Error{codes::kPackageInvalid};
  auto after = PatchPackage::identity_of(fd);
  if (!after || !(*after == *identity)) return Error{codes::kPackageInvalid};

  package.identity_ = *identity;
  package.claims = std::move(claims);
  return package;
}

}  // namespace zarvo::patch
