// Writes the program's version resource file "zarvo-pdf.exe": a minimal Windows image ("MZ" with a
// PE32+ header) whose only section holds a VS_VERSIONINFO resource with the product and file
// version. On Windows that resource sits in the program itself; the installation keeps it beside
// the Linux executable, because the update patcher reads the installed version from it.
// Usage: make_version_resource VERSION OUT   (VERSION: a.b.c)
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = v >> 8;
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}

std::vector<std::uint8_t> version_image(const std::uint16_t version[4]) {
  constexpr std::uint32_t kPeOffset = 0x80;
  constexpr std::uint32_t kSectionRva = 0x1000;
  constexpr std::uint32_t kRawOffset = 0x200;
  constexpr std::uint16_t kOptionalSize = 240;  // PE32+

  // The resource section: type (RT_VERSION), name (1) and language (0x409) directories, one data
  // entry, then VS_VERSIONINFO with its key and VS_FIXEDFILEINFO.
  constexpr std::uint32_t kInfoAt = 0x58;
  constexpr std::uint32_t kValueAt = 40;  // 6 header bytes and the 32-byte key, aligned
  constexpr std::uint32_t kInfoSize = kValueAt + 52;
  std::vector<std::uint8_t> rsrc(kInfoAt + kInfoSize, 0);
  put16(rsrc, 14, 1);
  put32(rsrc, 16, 16);
  put32(rsrc, 20, 0x80000000u | 0x18);
  put16(rsrc, 0x18 + 14, 1);
  put32(rsrc, 0x18 + 16, 1);
  put32(rsrc, 0x18 + 20, 0x80000000u | 0x30);
  put16(rsrc, 0x30 + 14, 1);
  put32(rsrc, 0x30 + 16, 0x409);
  put32(rsrc, 0x30 + 20, 0x48);
  put32(rsrc, 0x48, kSectionRva + kInfoAt);
  put32(rsrc, 0x48 + 4, kInfoSize);
  put16(rsrc, kInfoAt, kInfoSize);
  put16(rsrc, kInfoAt + 2, 52);
  const char* key = "VS_VERSION_INFO";
  for (std::size_t i = 0; i < std::strlen(key); ++i) put16(rsrc, kInfoAt + 6 + 2 * i, static_cast<std::uint8_t>(key[i]));
  const std::size_t fixed = kInfoAt + kValueAt;
  put32(rsrc, fixed, 0xFEEF04BD);
  put32(rsrc, fixed + 4, 0x00010000);
  for (std::size_t words : {8u, 16u}) {  // file version, then product version
    put32(rsrc, fixed + words, (static_cast<std::uint32_t>(version[0]) << 16) | version[1]);
    put32(rsrc, fixed + words + 4, (static_cast<std::uint32_t>(version[2]) << 16) | version[3]);
  }

  const std::uint32_t raw_size = (static_cast<std::uint32_t>(rsrc.size()) + 0x1FF) & ~0x1FFu;
  std::vector<std::uint8_t> image(kRawOffset + raw_size, 0);
  image[0] = 'M';
  image[1] = 'Z';
  put32(image, 0x3C, kPeOffset);
  std::memcpy(image.data() + kPeOffset, "PE\0\0", 4);
  put16(image, kPeOffset + 4, 0x8664);  // x86-64
  put16(image, kPeOffset + 6, 1);       // one section
  put16(image, kPeOffset + 20, kOptionalSize);
  put16(image, kPeOffset + 22, 0x22);
  const std::size_t optional = kPeOffset + 24;
  put16(image, optional, 0x20B);
  put32(image, optional + 108, 16);                 // data directories
  put32(image, optional + 112 + 16, kSectionRva);   // the resource directory
  put32(image, optional + 112 + 20, static_cast<std::uint32_t>(rsrc.size()));
  const std::size_t section = optional + kOptionalSize;
  std::memcpy(image.data() + section, ".rsrc", 5);
  put32(image, section + 8, static_cast<std::uint32_t>(rsrc.size()));
  put32(image, section + 12, kSectionRva);
  put32(image, section + 16, raw_size);
  put32(image, section + 20, kRawOffset);
  put32(image, section + 36, 0x40000040);  // initialised data, readable
  std::memcpy(image.data() + kRawOffset, rsrc.data(), rsrc.size());
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_version_resource VERSION OUT\n";
    return 2;
  }
  std::uint16_t version[4] = {0, 0, 0, 0};
  std::istringstream in(argv[1]);
  std::string part;
  int parts = 0;
  while (std::getline(in, part, '.')) {
    if (parts == 3 || part.empty() || part.find_first_not_of("0123456789") != std::string::npos || part.size() > 5 ||
        std::stoul(part) > 0xFFFF) {
      std::cerr << "make_version_resource: not a version: " << argv[1] << "\n";
      return 2;
    }
    version[parts++] = static_cast<std::uint16_t>(std::stoul(part));
  }
  if (parts != 3) {
    std::cerr << "make_version_resource: not a version: " << argv[1] << "\n";
    return 2;
  }
  const std::vector<std::uint8_t> image = version_image(version);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  return out ? 0 : 1;
}
