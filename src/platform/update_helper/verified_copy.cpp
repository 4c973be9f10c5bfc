/*
 * Copies an update executable and accepts it by what the copy holds, not by what the source held
 * when it was checked. make_verified_copy opens the source once and uses that descriptor for both
 * its checks and the copying, so swapping the path in between changes nothing. file_sha256 then
 * reads the finished copy back from its new folder. The result starts as Refused, and only a
 * matching size and digest turn it into Verified.
 */
#include "src/platform/update_helper/verified_copy.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "src/platform/hex_text.h"
#include "src/platform/update_helper/helper_protocol.h"

namespace zarvo::platform::update_helper {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadBlock = 65'536;

// getrandom may be interrupted or return fewer bytes than asked, so the loop goes on until all 16
// are filled; any other failure gives no name rather than a guessable one.
std::optional<std::string> random_folder_name() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  return std::string(kCopyFolderPrefix) + hex_text(bytes, sizeof bytes);
}

}  // namespace

std::optional<std::string> file_sha256(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // A context that could not be made leaves ok false, which skips the reading and the final digest
  // call. End of file leaves ok true, so an empty file still gets a digest.
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
  std::vector<unsigned char> buffer(kReadBlock);
  while (ok) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    ok = EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n)) == 1;
  }
  ::close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return std::nullopt;
  return hex_text(digest, length);
}

VerifiedCopy make_verified_copy(const fs::path& source, const std::string& sha256_hex, std::uint64_t bytes,
                                std::optional<uid_t> owner, const fs::path& parent) {
  VerifiedCopy result;
  // Never follow a link, never block on a pipe or device put in the file's place.
  const int fd = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return result;
  struct stat st {};
  const bool acceptable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                          static_cast<std::uint64_t>(st.st_size) == bytes && (!owner || st.st_uid == *owner);
  auto name = random_folder_name();
  if (!acceptable || !name) {
    ::close(fd);
    // An unacceptable source stays Refused even when the name failed as well; CopyFailed here
    // means a good source but no folder name.
    if (acceptable) result.outcome = VerifiedCopy::Outcome::CopyFailed;
    return result;
  }
  std::uint64_t copied = 0;
  auto made = copy_to_private_folder(fd, parent, *name, source.filename().string(),
                                     [&copied, bytes](const std::uint8_t*, std::size_t size) {
                                       // With bytes at 10, blocks of 6 and 6 raise the count to 12
                                       // and the answer becomes false.
                                       copied += size;
                                       return copied <= bytes;  // a file that grew is not the one checked
                                     });
  ::close(fd);
  using Failure = PrivateCopyResult::Failure;
  if (made.failure == Failure::Copy) {
    result.outcome = VerifiedCopy::Outcome::CopyFailed;
    return result;
  }
  if (made.failure != Failure::None) return result;
  // The copy can no longer change: only root can enter its folder. It is what gets hashed.
  struct stat copied_st {};
  const auto digest = file_sha256(made.copy.file);
  // The digests are compared as text, so sha256_hex must be in lower case.
  if (!digest || *digest != sha256_hex || ::stat(made.copy.file.c_str(), &copied_st) != 0 ||
      static_cast<std::uint64_t>(copied_st.st_size) != bytes) {
    remove_private_copy(made.copy);
    return result;
  }
  result.outcome = VerifiedCopy::Outcome::Verified;
  result.copy = made.copy;
  return result;
}

}  // namespace zarvo::platform::update_helper
