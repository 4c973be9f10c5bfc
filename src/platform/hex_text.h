// Bytes as lower-case hexadecimal text, two digits a byte: digests, tickets, random names.
#pragma once

#include <cstddef>
#include <string>

namespace zarvo {

inline std::string hex_text(const void* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace zarvo
