/*
 * Encrypts and decrypts byte strings with AES-256-GCM under one random key kept in a file in the
 * user's configuration folder. A blob is laid out as version byte, nonce, ciphertext and tag;
 * protect_bytes writes it and unprotect_bytes takes it apart by the same offsets. Both get the key
 * from user_key, which reads the file on each call and makes it on first use, so a blob can be
 * opened only while that key file survives. Every failure comes back as nullopt, without a reason.
 */
#include "src/platform/data_protection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>
#include <string>

#include "shell/app_config.h"
#include "src/platform/known_folders.h"

namespace zarvo::platform {

namespace {

constexpr std::uint8_t kVersion = 1;
// The nonce length is GCM's default, so no call sets it on the context. Together with the version
// byte, nonce and tag add 1 + 12 + 16 = 29 bytes to the plaintext.
constexpr std::size_t kKeyLen = 32, kNonceLen = 12, kTagLen = 16;
using Key = std::array<unsigned char, kKeyLen>;

// True only when exactly n bytes are there: after them one more read must report the end of the
// file. For a key, files of 31 and of 33 bytes are both refused.
bool read_exact(int fd, unsigned char* out, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, out + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  unsigned char extra;
  return ::read(fd, &extra, 1) == 0;
}

bool write_all(int fd, const unsigned char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

std::optional<Key> load_key_file(const std::filesystem::path& path) {
  // O_NOFOLLOW makes a symbolic link at this name fail, and O_NONBLOCK keeps a FIFO from blocking
  // the open until fstat refuses it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  Key key;
  bool ok = read_exact(fd, key.data(), key.size());
  ::close(fd);
  if (!ok) return std::nullopt;
  return key;
}

// The key is made once per user: created new (O_EXCL), so two processes racing agree on the
// first one that was written completely.
std::optional<Key> user_key() {
  // The temporary name below differs only by process id, so two threads of one process would
  // collide on it without this lock.
  static std::mutex mu;
  std::lock_guard<std::mutex> lk(mu);
  auto path = protection_key_path();
  // A key file that exists but does not load is not replaced: link below fails with EEXIST, the
  // second load fails like this one, and the result is nullopt.
  if (auto k = load_key_file(path)) return k;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  ::chmod(path.parent_path().c_str(), 0700);
  Key key;
  if (RAND_bytes(key.data(), key.size()) != 1) return std::nullopt;
  // The temporary file lies in the key's own folder because a hard link cannot cross file systems.
  auto tmp = path;
  tmp += ".new-" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::nullopt;
  // The key is flushed before it gets its final name, so that name does not come to stand for a
  // half-written key.
  bool ok = write_all(fd, key.data(), key.size()) && ::fsync(fd) == 0;
  ::close(fd);
  // link() fails when another process has placed its key first; then that key is the one.
  if (ok) ok = ::link(tmp.c_str(), path.c_str()) == 0 || errno == EEXIST;
  ::unlink(tmp.c_str());
  if (!ok) return std::nullopt;
  // Read back instead of returning key, because another process may have placed its own key first.
  return load_key_file(path);
}

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

}  // namespace

std::filesystem::path protection_key_path() {
  return user_config_home() / config::kIdentifier / "user-key";
}

std::optional<std::vector<std::uint8_t>> protect_bytes(const std::vector<std::uint8_t>& plain) {
  // Lengths go to the cipher as int.
  if (plain.size() > static_cast<std::size_t>(INT_MAX) - 64) return std::nullopt;
  auto key = user_key();
  if (!key) return std::nullopt;
  // GCM ciphertext is as long as its plaintext, so 5 bytes give 1 + 12 + 5 + 16 = 34.
  std::vector<std::uint8_t> out(1 + kNonceLen + plain.size() + kTagLen);
  out[0] = kVersion;
  unsigned char* nonce = out.data() + 1;
  // Each blob needs a fresh nonce; using one twice under the same key would break GCM's
  // protection.
  if (RAND_bytes(nonce, kNonceLen) != 1) return std::nullopt;
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) != 1) return std::nullopt;
  // The version byte is authenticated too.
  if (EVP_EncryptUpdate(ctx.get(), nullptr, &len, out.data(), 1) != 1) return std::nullopt;
  unsigned char* ct = nonce + kNonceLen;
  if (!plain.empty() &&
      EVP_EncryptUpdate(ctx.get(), ct, &len, plain.data(), static_cast<int>(plain.size())) != 1)
    return std::nullopt;
  if (EVP_EncryptFinal_ex(ctx.get(), ct + plain.size(), &len) != 1) return std::nullopt;
  // The tag can be fetched only after the final call, which itself adds no bytes in GCM mode.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen, ct + plain.size()) != 1) return std::nullopt;
  return out;
}

std::optional<std::vector<std::uint8_t>> unprotect_bytes(const std::vector<std::uint8_t>& blob) {
  // The shortest blob, from empty plaintext, is 29 bytes; this test also keeps the subtraction for
  // ct_len from wrapping below zero.
  if (blob.size() < 1 + kNonceLen + kTagLen || blob[0] != kVersion) return std::nullopt;
  auto key = user_key();
  if (!key) return std::nullopt;
  const unsigned char* nonce = blob.data() + 1;
  const unsigned char* ct = nonce + kNonceLen;
  std::size_t ct_len = blob.size() - 1 - kNonceLen - kTagLen;
  std::vector<std::uint8_t> plain(ct_len);
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) != 1) return std::nullopt;
  // The version byte must be fed in just as protect_bytes did, or the tag will not match.
  if (EVP_DecryptUpdate(ctx.get(), nullptr, &len, blob.data(), 1) != 1) return std::nullopt;
  if (ct_len && EVP_DecryptUpdate(ctx.get(), plain.data(), &len, ct, static_cast<int>(ct_len)) != 1) return std::nullopt;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLen,
                          const_cast<unsigned char*>(ct + ct_len)) != 1)
    return std::nullopt;
  // Until this call succeeds, plain holds unverified bytes. A different key or a changed byte in
  // the blob makes it fail, and they are dropped.
  if (EVP_DecryptFinal_ex(ctx.get(), plain.data() + ct_len, &len) != 1) return std::nullopt;
  return plain;
}

}  // namespace zarvo::platform
