/*
 * Makes, checks, hashes and erases key text with no state shared between the functions; two UUIDs
 * of 32 digits give 64 characters, the length is_lower_hex_64 demands.
 */
#include "src/zip_share/upload_key.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>

#include "src/lib/uuid.h"
#include "src/platform/hex_text.h"

namespace zarvo::share {

namespace {

std::string simple_uuid() {
  std::string out;
  for (char c : random_uuid())
    if (c != '-') out += c;
  return out;
}

}  // namespace

std::string new_upload_key() { return simple_uuid() + simple_uuid(); }

bool is_lower_hex_64(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string upload_key_hash(std::string_view key) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(key.data(), key.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is unavailable");
  return hex_text(digest, length);
}

void wipe_secret(std::string& secret) {
  // The overwrite comes before clear(), after which size() is 0. OPENSSL_cleanse is not dropped by
  // the optimiser as a plain memset may be.
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

}  // namespace zarvo::share
