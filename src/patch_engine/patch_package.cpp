#include "patch_engine/patch_package.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "patch_engine/file_list.h"
#include "update_protocol/error_codes.h"
#include "update_protocol/jws.h"
#include "update_protocol/text_codec.h"
#include "update_protocol/unique_fd.h"

namespace zarvo::patch {

using update::Error;
namespace codes = update::codes;

namespace {

constexpr std::uint64_t kMaxTokenLifetime = 2'678'400;

// The whole file, or nullopt when it cannot be read, is larger than the package limit or changes
// size while it is read.
std::optional<PackageBytes> read_whole_file(const std::string& path) {
  update::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto expected = static_cast<std::uint64_t>(st.st_size);
  if (expected > kMaxPackageBytes) return std::nullopt;
  // One byte more than the size read, so that a file that grew since is noticed.
  auto data = PackageBytes::allocate(static_cast<std::size_t>(expected) + 1);
  if (!data) return std::nullopt;
  std::size_t have = 0;
  while (have < data->capacity()) {
    const ssize_t n = ::read(fd.get(), data->data() + have, data->capacity() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have != expected) return std::nullopt;
  data->resize(have);
  return data;
}

bool same_file_lists(const std::vector<update::FileHash>& a, const std::vector<update::FileHash>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].bytes != b[i].bytes || a[i].path != b[i].path || a[i].sha256 != b[i].sha256) return false;
  }
  return true;
}

}  // namespace

PackageBytes::PackageBytes(std::span<const std::uint8_t> bytes) {
  auto made = allocate(bytes.size());
  if (!made) throw std::bad_alloc();
  *this = std::move(*made);
  if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
  size_ = bytes.size();
}

std::optional<PackageBytes> PackageBytes::allocate(std::size_t capacity) {
  const std::size_t length = capacity == 0 ? 1 : capacity;
  // Huge pages where the system offers them: a buffer of hundreds of megabytes in 4 KiB pages
  // costs more in page-table work than in copying.
  void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return std::nullopt;
  (void)::madvise(p, length, MADV_HUGEPAGE);
  if (::madvise(p, length, MADV_POPULATE_WRITE) != 0) {
    // Older kernels: touch the pages ourselves.
    for (std::size_t i = 0; i < length; i += 4096) static_cast<volatile std::uint8_t*>(p)[i] = 0;
  }
  PackageBytes out;
  out.data_ = static_cast<std::uint8_t*>(p);
  out.capacity_ = capacity;
  out.size_ = 0;
  return out;
}

PackageBytes::PackageBytes(PackageBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PackageBytes& PackageBytes::operator=(PackageBytes&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) ::munmap(data_, capacity_ == 0 ? 1 : capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

PackageBytes::~PackageBytes() {
  if (data_ != nullptr) ::munmap(data_, capacity_ == 0 ? 1 : capacity_);
}

void PatchPackage::add_payload(std::uint64_t offset, std::uint64_t size) {
  const std::span<const std::uint8_t> bytes(data_.data() + offset, size);
  payloads_.push_back(Payload{offset, size, update::sha256_hex(bytes)});
}

update::Result<PatchPackage> read_patch_package(const PatcherConfig& config, const std::string& path,
                                                const update::Manifest& manifest, std::string_view key_pem) {
  // 1-3: the file, whole, and its magic.
  auto data = read_whole_file(path);
  if (!data) return Error{codes::kPackageInvalid};
  const PackageBytes& bytes = *data;
  if (bytes.size() < 15 || std::memcmp(bytes.data(), kPackageMagic, 15) != 0 || bytes.size() < kPackageHeaderSize) {
    return Error{codes::kPackageInvalid};
  }

  // 4-5: the token.
  std::uint64_t token_length = 0;
  for (int i = 7; i >= 0; --i) token_length = (token_length << 8) | bytes.data()[15 + i];
  if (token_length == 0 || token_length > kMaxTokenBytes || token_length > bytes.size() - kPackageHeaderSize) {
    return Error{codes::kPackageInvalid};
  }
  const std::string_view token(reinterpret_cast<const char*>(bytes.data()) + kPackageHeaderSize, token_length);
  if (!update::is_valid_utf8(token)) return Error{codes::kPackageInvalid};

  // 6: signature and claims.
  auto verified = verify_patch_token(token, key_pem, update::kPatchTokenType, config.protocol.clock);
  if (!verified) return verified.take_error();
  Patch claims = std::move(verified).value();

  // 7-8: the claims against the verified manifest.
  if (!manifest.delivery) return Error{codes::kBaseMismatch};
  const update::Delivery& delivery = *manifest.delivery;
  if (claims.schemaVersion != 1 || claims.iss != update::kExpectedIssuer || claims.aud != update::kExpectedAudience ||
      claims.product != update::kExpectedProduct || claims.platform != update::kExpectedPlatform ||
      claims.version != manifest.version || claims.baseVersion != delivery.baseVersion ||
      claims.baseId != delivery.baseId || !same_file_lists(claims.baseFiles, delivery.baseFiles)) {
    return Error{codes::kPackageInvalid};
  }

  // 9: the time window, reading the clock afresh for each comparison.
  const std::uint64_t now_for_iat = config.protocol.clock();
  if (claims.iat > now_for_iat && claims.iat - now_for_iat > 60) return Error{codes::kPackageInvalid};
  if (!(claims.exp > config.protocol.clock())) return Error{codes::kPackageInvalid};
  if (!(claims.iat < claims.exp)) return Error{codes::kPackageInvalid};
  if (claims.exp - claims.iat > kMaxTokenLifetime) return Error{codes::kPackageInvalid};

  // 10-11: the file lists, and the program among the files.
  if (auto files = validate_file_list(claims.files, FileListKind::Files); !files) return files.take_error();
  if (auto base = validate_file_list(claims.baseFiles, FileListKind::BaseFiles); !base) return base.take_error();
  bool has_program = false;
  for (const auto& entry : claims.files) has_program = has_program || entry.path == kProgramExecutable;
  if (!has_program) return Error{codes::kPackageInvalid};

  // 12-13: the payloads, back to back up to the very end of the file.
  const std::uint64_t file_size = bytes.size();
  PatchPackage package(std::move(data).value());
  std::uint64_t offset = kPackageHeaderSize + token_length;
  for (std::size_t i = 0; i < claims.files.size(); ++i) {
    const auto& entry = claims.files[i];
    if (entry.bytes > UINT64_MAX - offset || offset + entry.bytes > file_size) return Error{codes::kPackageInvalid};
    package.add_payload(offset, entry.bytes);
    if (package.payload_sha256(i) != update::ascii_lower(entry.sha256)) return Error{codes::kChecksumFailed};
    const auto payload = package.payload(i);
    if (entry.path == kProgramExecutable && (payload.size() < 2 || payload[0] != 'M' || payload[1] != 'Z')) {
      return Error{codes::kChecksumFailed};
    }
    offset += entry.bytes;
  }
  if (offset != file_size) return Error{codes::kPackageInvalid};

  package.claims = std::move(claims);
  return package;
}

}  // namespace zarvo::patch
