/*
 * Makes version-4 UUIDs from OpenSSL's random generator and checks texts for that exact form.
 */
#include "src/lib/uuid.h"

#include <openssl/rand.h>

#include <cstdio>
#include <stdexcept>

namespace zarvo {

std::string random_uuid() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) throw std::runtime_error("random generator failed");
  // The high four bits become the version, so 0xAB turns into 0x4B; in b[8] the top two bits
  // become 10, so 0xFF turns into 0xBF.
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  // 36 characters and the terminating NUL.
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

bool is_uuid_v4(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const bool lower_hex = (s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'f');
    if (dash ? s[i] != '-' : !lower_hex) return false;
  }
  // Position 14 holds the version digit, 19 the variant digit.
  return s[14] == '4' && (s[19] == '8' || s[19] == '9' || s[19] == 'a' || s[19] == 'b');
}

}  // namespace zarvo
