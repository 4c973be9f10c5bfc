// Byte-level text helpers shared by the update protocol and the patcher: strict base64url,
// UTF-8 validation, UTF-16 decoding, white-space trimming and lower-case hexadecimal SHA-256.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::update {

// Base64url without padding, as in compact JSON Web Signatures. Refuses every character outside
// the URL-safe alphabet (padding and white space included), a length of 4n+1 and a last character
// whose unused bits are not zero, so each byte string has exactly one accepted encoding.
std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text);
std::string base64url_encode(std::span<const std::uint8_t> bytes);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The text without Unicode white space at either end (a manifest token as read or fetched).
std::string_view trim_white_space(std::string_view text);

// Decodes UTF-16 little-endian code units; an unpaired surrogate becomes U+FFFD.
std::string utf16le_to_utf8(std::span<const std::uint16_t> units);

// SHA-256 as 64 lower-case hexadecimal characters.
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// Incremental SHA-256 for files hashed in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(const void* data, std::size_t size);
  std::string hex_digest();  // finishes the digest

 private:
  void* ctx_;
};

// The size of the pieces files are read in to be hashed: small enough to stay in the core's own
// cache between the read and the hashing.
inline constexpr std::size_t kHashPieceBytes = 256 << 10;

// Exactly 64 characters, each 0-9, A-F or a-f.
bool is_sha256_hex(std::string_view text);

// ASCII lower-casing; other bytes unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace zarvo::update
