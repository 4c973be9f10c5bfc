/*
 * Builds a small Windows program image in memory, with a single section that holds a version
 * resource. program_image turns a version string into options, and build_pe lays out the resource
 * section first, because the headers need its size, then adds headers and overlay. Nothing random
 * or time-based goes in, so equal options give equal bytes and hashes.
 */
#include "tests/patch/support/pe_builder.h"

#include <cstring>
#include <sstream>
#include <vector>

namespace zarvo::testing {

namespace {

// Stores the low byte first, as PE files do. The buffer must already reach past the value, since
// indexing does not grow or check it.
void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = v >> 8;
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

}  // namespace

std::string build_pe(const PeOptions& o) {
  constexpr std::uint32_t kPeOffset = 0x80;
  constexpr std::uint32_t kSectionRva = 0x1000;
  constexpr std::uint32_t kRawOffset = 0x200;
  // Both sizes include 16 data directories of 8 bytes: 112 + 128 = 240 and 96 + 128 = 224.
  const std::uint16_t optional_size = o.pe32plus ? 240 : 224;

  // The resource section: three directory levels, one data entry, then VS_VERSIONINFO.
  const std::uint32_t vs_at = 0x58;
  const std::uint32_t value_at = 40;  // 6 header bytes + 32 key bytes, padded to 32 bits
  const std::uint32_t vs_size = value_at + 52 + o.resource_padding;
  std::vector<std::uint8_t> rsrc(vs_at + vs_size, 0);
  // Each directory takes a 16-byte header and one 8-byte entry, so the levels start at 0, 0x18 and
  // 0x30, and the data entry at 0x48 ends where the version block begins.
  put16(rsrc, 14, 1);
  put32(rsrc, 16, o.with_version_resource ? 16 : 3);  // RT_VERSION (or RT_ICON)
  // The high bit says that the offset leads to another directory; the last level leaves it clear
  // to point at the data entry.
  put32(rsrc, 20, 0x80000000u | 0x18);
  put16(rsrc, 0x18 + 14, 1);
  put32(rsrc, 0x18 + 16, 1);
  put32(rsrc, 0x18 + 20, 0x80000000u | 0x30);
  put16(rsrc, 0x30 + 14, 1);
  put32(rsrc, 0x30 + 16, 0x409);
  put32(rsrc, 0x30 + 20, 0x48);
  // The data entry takes an address in the loaded image, here 0x1058, while the directory offsets
  // count from the section start.
  put32(rsrc, 0x48, kSectionRva + vs_at);
  put32(rsrc, 0x48 + 4, vs_size);
  // This length field has 16 bits, so large padding is capped here while the data entry keeps the
  // full size.
  put16(rsrc, vs_at, static_cast<std::uint16_t>(vs_size > 0xFFFF ? 0xFFFF : vs_size));
  put16(rsrc, vs_at + 2, o.value_length);
  // Writes 16 UTF-16 units, enough for the standard 15-character key and its terminator. A shorter
  // key is filled with zeros and a longer one is cut.
  for (std::size_t i = 0; i < 16; ++i) {
    const char c = i < o.key.size() ? o.key[i] : '\0';
    put16(rsrc, vs_at + 6 + 2 * i, static_cast<std::uint8_t>(c));
  }
  const std::size_t info = vs_at + value_at;
  put32(rsrc, info, o.signature);
  put32(rsrc, info + 4, 0x00010000);
  put32(rsrc, info + 8, (static_cast<std::uint32_t>(o.file[0]) << 16) | o.file[1]);
  put32(rsrc, info + 12, (static_cast<std::uint32_t>(o.file[2]) << 16) | o.file[3]);
  put32(rsrc, info + 16, (static_cast<std::uint32_t>(o.product[0]) << 16) | o.product[1]);
  put32(rsrc, info + 20, (static_cast<std::uint32_t>(o.product[2]) << 16) | o.product[3]);

  // Rounds up to the next 512 bytes: without padding the section has 180 bytes and takes 512 in
  // the file.
  const std::uint32_t raw_size = (static_cast<std::uint32_t>(rsrc.size()) + 0x1FF) & ~0x1FFu;
  std::vector<std::uint8_t> image(kRawOffset + raw_size, 0);
  image[0] = 'M';
  image[1] = 'Z';
  put32(image, 0x3C, kPeOffset);
  std::memcpy(image.data() + kPeOffset, "PE\0\0", 4);
  put16(image, kPeOffset + 4, 0x8664);
  put16(image, kPeOffset + 6, 1);
  put16(image, kPeOffset + 20, optional_size);
  put16(image, kPeOffset + 22, 0x22);
  const std::size_t opt = kPeOffset + 24;
  put16(image, opt, o.pe32plus ? 0x20B : 0x10B);
  const std::size_t count_at = o.pe32plus ? 108 : 92;
  const std::size_t dirs_at = o.pe32plus ? 112 : 96;
  put32(image, opt + count_at, 16);
  // The resource directory is entry 2 of the table, hence 16 bytes in.
  put32(image, opt + dirs_at + 16, kSectionRva);
  put32(image, opt + dirs_at + 20, static_cast<std::uint32_t>(rsrc.size()));
  const std::size_t section = opt + optional_size;
  std::memcpy(image.data() + section, ".rsrc", 5);
  put32(image, section + 8, static_cast<std::uint32_t>(rsrc.size()));
  put32(image, section + 12, kSectionRva);
  put32(image, section + 16, raw_size);
  put32(image, section + 20, kRawOffset);
  put32(image, section + 36, 0x40000040);
  std::memcpy(image.data() + kRawOffset, rsrc.data(), rsrc.size());

  std::string out(image.begin(), image.end());
  if (o.overlay_bytes > 0) {
    std::string overlay(o.overlay_bytes, '\0');
    // The overlay follows the last section's data, so no header counts it. The xorshift state must
    // not be zero or it would stay zero; the 8-bit seeds of program_image leave its high bits set.
    std::uint32_t x = 0x9E3779B9u ^ o.overlay_seed;
    for (std::size_t i = 0; i < overlay.size(); ++i) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      overlay[i] = static_cast<char>(x & 0xFF);
    }
    out += overlay;
  }
  return out;
}

std::string program_image(const std::string& version, std::size_t overlay_bytes, std::uint8_t seed) {
  PeOptions o;
  std::istringstream in(version);
  std::string part;
  // "1.0.4" gives 1, 0, 4 and a fixed final 0. A missing part keeps its default, and one that does
  // not start with a number makes stoi throw.
  for (int i = 0; i < 3 && std::getline(in, part, '.'); ++i) o.product[i] = static_cast<std::uint16_t>(std::stoi(part));
  o.product[3] = 0;
  o.file = o.product;
  o.overlay_bytes = overlay_bytes;
  o.overlay_seed = seed;
  return build_pe(o);
}

}  // namespace zarvo::testing
