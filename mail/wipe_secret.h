// Clearing a password or login text so that its bytes do not linger in freed memory.
#pragma once

#include <openssl/crypto.h>

#include <string>

namespace zarvo::mail {

// Overwrites the text's bytes, then empties it.
inline void wipe_secret(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

}  // namespace zarvo::mail
