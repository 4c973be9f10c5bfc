/*
 * Extracts a three-part product version from a Windows executable by following offsets from the MZ
 * header to the version resource. A record path is first walked to its folder and opened there,
 * then handled as an open file. The locating step turns the section table into a map from memory
 * addresses to file offsets, descends three levels of resource directories and yields one byte
 * range. That range is then loaded and its block checked field by field before the version words
 * are used. Image reads go through one bounds-checked reader, and a structure that does not fit
 * ends in the same version error.
 */
#include "src/patch_engine/file_version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "src/update_protocol/error_codes.h"
#include "src/update_protocol/installation.h"

namespace zarvo::patch {

namespace codes = update::codes;

namespace {

constexpr std::uint32_t kResourceTypeVersion = 16;  // RT_VERSION
constexpr std::uint32_t kVersionResourceId = 1;     // VS_VERSION_INFO
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::size_t kFixedInfoSize = 52;

// Reads from a file at absolute offsets, every access bounds-checked against the file's size.
class ImageReader {
 public:
  ImageReader(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

  bool read(std::uint64_t offset, void* out, std::size_t length) const {
    // The test subtracts instead of adding offset and length, which could wrap. With a size of 100
    // and an offset of 90, a length of 20 exceeds the remaining 10 and is refused.
    if (offset > size_ || length > size_ - offset) return false;
    auto* p = static_cast<std::uint8_t*>(out);
    while (length > 0) {
      const ssize_t n = ::pread(fd_, p, length, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      // A count of 0 means the file became shorter than the size given at construction, so the
      // read fails rather than returning a partly filled buffer.
      if (n <= 0) return false;
      p += n;
      offset += static_cast<std::uint64_t>(n);
      length -= static_cast<std::size_t>(n);
    }
    return true;
  }
  std::optional<std::uint16_t> u16(std::uint64_t offset) const {
    std::uint8_t b[2];
    if (!read(offset, b, 2)) return std::nullopt;
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  }
  std::optional<std::uint32_t> u32(std::uint64_t offset) const {
    std::uint8_t b[4];
    if (!read(offset, b, 4)) return std::nullopt;
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  }

 private:
  int fd_;
  std::uint64_t size_;
};

// Holds the four section header fields needed for address mapping. The virtual address is relative
// to the image base, while the raw offset counts from the start of the file.
struct Section {
  std::uint32_t virtual_address;
  std::uint32_t virtual_size;
  std::uint32_t raw_size;
  std::uint32_t raw_offset;
};

std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// The file offset of `length` bytes at relative virtual address `rva`, inside one section's raw data.
std::optional<std::uint64_t> rva_to_offset(const std::vector<Section>& sections, std::uint32_t rva, std::uint32_t length) {
  for (const auto& s : sections) {
    if (rva < s.virtual_address) continue;
    const std::uint64_t delta = rva - s.virtual_address;
    // The larger size decides which section owns the address, but the bytes must lie in the raw
    // part. For a section at 0x1000 with virtual size 0x500, raw size 0x200 and raw offset 0x400,
    // 16 bytes at 0x1100 map to 0x500, while 16 bytes at 0x1300 belong to the section yet have no
    // file data and give nullopt.
    const std::uint64_t span = std::max(s.virtual_size, s.raw_size);
    if (delta >= span) continue;
    if (delta + length > s.raw_size) return std::nullopt;
    return static_cast<std::uint64_t>(s.raw_offset) + delta;
  }
  return std::nullopt;
}

// The entry of a resource directory with the given numeric id (or the first entry when `id` is
// unset), as (is_subdirectory, offset from the resource section's start).
std::optional<std::pair<bool, std::uint32_t>> find_resource_entry(const ImageReader& image, std::uint64_t section_offset,
                                                                  std::uint64_t directory, std::optional<std::uint32_t> id) {
  // The directory header ends with two 16-bit counts, named entries at byte 12 and numeric ones at
  // byte 14. The 8-byte entries of both kinds follow as one array, so the loop runs over the sum.
  std::uint8_t header[16];
  if (!image.read(section_offset + directory, header, sizeof header)) return std::nullopt;
  const std::uint32_t named = le16(header + 12);
  const std::uint32_t ids = le16(header + 14);
  for (std::uint32_t i = 0; i < named + ids; ++i) {
    std::uint8_t entry[8];
    if (!image.read(section_offset + directory + 16 + 8ull * i, entry, sizeof entry)) return std::nullopt;
    const std::uint32_t name = le32(entry);
    const std::uint32_t target = le32(entry + 4);
    const bool by_name = (name & 0x80000000u) != 0;
    // The top bit of the target marks a subdirectory and the other 31 bits are the offset:
    // 0x80000030 becomes (true, 0x30). Named entries are skipped when an id is wanted, because
    // their first word locates a string and is no number to compare.
    if (!id || (!by_name && name == *id)) return std::make_pair((target & 0x80000000u) != 0, target & 0x7FFFFFFFu);
  }
  return std::nullopt;
}

// The VS_VERSIONINFO resource as it is stored: file offset and size.
std::optional<std::pair<std::uint64_t, std::uint32_t>> locate_version_resource(const ImageReader& image) {
  // An empty optional is unequal to the constant, so a file of fewer than two bytes leaves here as
  // well.
  if (image.u16(0) != 0x5A4D) return std::nullopt;  // "MZ"
  const auto pe = image.u32(0x3C);
  if (!pe) return std::nullopt;
  std::uint8_t coff[24];
  // The 24 bytes are the 4-byte signature followed by the 20-byte COFF header, which is why the
  // optional header starts at the PE offset plus 24.
  if (!image.read(*pe, coff, sizeof coff) || std::memcmp(coff, "PE\0\0", 4) != 0) return std::nullopt;
  const std::uint16_t section_count = le16(coff + 6);
  const std::uint16_t optional_size = le16(coff + 20);
  const std::uint64_t optional_at = static_cast<std::uint64_t>(*pe) + 24;
  const auto magic = image.u16(optional_at);
  if (!magic) return std::nullopt;
  std::uint64_t directories_at;
  std::uint64_t count_at;
  if (*magic == 0x10B) {  // PE32
    count_at = 92;
    directories_at = 96;
  } else if (*magic == 0x20B) {  // PE32+
    count_at = 108;
    directories_at = 112;
  } else {
    return std::nullopt;
  }
  const auto directory_count = image.u32(optional_at + count_at);
  // The resource directory has index 2, so at least three 8-byte slots must exist both by the
  // stated count and within the stated header size. For PE32+ that needs 112 + 24 = 136 bytes, for
  // PE32 96 + 24 = 120.
  if (!directory_count || *directory_count < 3 || directories_at + 3 * 8 > optional_size) return std::nullopt;
  const auto resource_rva = image.u32(optional_at + directories_at + 2 * 8);
  const auto resource_size = image.u32(optional_at + directories_at + 2 * 8 + 4);
  if (!resource_rva || !resource_size || *resource_rva == 0 || *resource_size == 0) return std::nullopt;

  std::vector<Section> sections;
  const std::uint64_t table_at = optional_at + optional_size;
  for (std::uint16_t i = 0; i < section_count; ++i) {
    std::uint8_t raw[40];
    if (!image.read(table_at + 40ull * i, raw, sizeof raw)) return std::nullopt;
    // The header stores the virtual size (byte 8) before the virtual address (byte 12), the
    // reverse of the struct's order, so these arguments must not be sorted by offset.
    sections.push_back({le32(raw + 12), le32(raw + 8), le32(raw + 16), le32(raw + 20)});
  }
  // Requiring 16 bytes ensures that the root directory's header lies in the section's raw data.
  // Later directory reads are limited by the file size alone.
  const auto section_offset = rva_to_offset(sections, *resource_rva, 16);
  if (!section_offset) return std::nullopt;

  // Type RT_VERSION, then name VS_VERSION_INFO, then the first language.
  auto type = find_resource_entry(image, *section_offset, 0, kResourceTypeVersion);
  if (!type || !type->first) return std::nullopt;
  auto name = find_resource_entry(image, *section_offset, type->second, kVersionResourceId);
  if (!name || !name->first) return std::nullopt;
  auto language = find_resource_entry(image, *section_offset, name->second, std::nullopt);
  // The first two levels must lead to subdirectories, while the language level must lead to a data
  // entry. A fixed depth also means that directories pointing at each other cannot cause a loop.
  if (!language || language->first) return std::nullopt;
  std::uint8_t data_entry[16];
  if (!image.read(*section_offset + language->second, data_entry, sizeof data_entry)) return std::nullopt;
  // Unlike the directory offsets, which count from the resource section's start, this is an image
  // address and has to go through the section table again.
  const std::uint32_t data_rva = le32(data_entry);
  const std::uint32_t data_size = le32(data_entry + 4);
  // The cap applies before the caller allocates a buffer of this size.
  if (data_size == 0 || data_size > kMaxVersionResourceBytes) return std::nullopt;
  const auto data_offset = rva_to_offset(sections, data_rva, data_size);
  if (!data_offset) return std::nullopt;
  return std::make_pair(*data_offset, data_size);
}

}  // namespace

Result<std::string> product_version_of_fd(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Error{codes::kVersionInvalid};
  const ImageReader image(fd, static_cast<std::uint64_t>(st.st_size));
  const auto resource = locate_version_resource(image);
  if (!resource) return Error{codes::kVersionInvalid};
  std::vector<std::uint8_t> block(resource->second);
  if (!image.read(resource->first, block.data(), block.size())) return Error{codes::kVersionInvalid};

  // VS_VERSIONINFO: wLength, wValueLength, wType, L"VS_VERSION_INFO\0", padding to 32 bits, then
  // the VS_FIXEDFILEINFO value of wValueLength bytes.
  static constexpr char kKey[] = "VS_VERSION_INFO";
  constexpr std::size_t kKeyUnits = sizeof kKey;  // with the terminating NUL
  // The key has 15 characters and a NUL, so 6 + 16 * 2 = 38, and rounding up to a multiple of 4
  // puts the value at 40.
  const std::size_t value_at = (6 + kKeyUnits * 2 + 3) & ~std::size_t{3};
  if (block.size() < value_at) return Error{codes::kVersionInvalid};
  const std::uint16_t total = le16(block.data());
  const std::uint16_t value_length = le16(block.data() + 2);
  // The block's own length may be smaller than the resource but not larger. From here on it is the
  // limit for the value.
  if (total < value_at || total > block.size()) return Error{codes::kVersionInvalid};
  for (std::size_t i = 0; i < kKeyUnits; ++i) {
    if (le16(block.data() + 6 + 2 * i) != static_cast<std::uint8_t>(kKey[i])) return Error{codes::kVersionInvalid};
  }
  if (value_length < kFixedInfoSize || value_at + value_length > total) return Error{codes::kVersionInvalid};
  const std::uint8_t* info = block.data() + value_at;
  if (le32(info) != kFixedInfoSignature) return Error{codes::kVersionInvalid};
  // Each word packs two parts, the higher one in the upper 16 bits: 0x00020005 and 0x00030000 give
  // "2.5.3".
  const std::uint32_t product_ms = le32(info + 16);
  const std::uint32_t product_ls = le32(info + 20);
  if ((product_ls & 0xFFFF) != 0) return Error{codes::kVersionInvalid};
  return std::to_string(product_ms >> 16) + "." + std::to_string(product_ms & 0xFFFF) + "." +
         std::to_string(product_ls >> 16);
}

Result<std::string> read_product_version(const PatcherConfig& config, const InstallDir& installation,
                                         const std::string& record_path) {
  // The joined path itself is not used. The call serves as a check of the record path before any
  // folder is opened.
  if (!update::join_record_path(installation.path, record_path)) return Error{codes::kVersionInvalid};
  auto parent = walk_to_parent(config, installation.fd.get(), record_path, FolderCreation::None);
  if (!parent || !parent->has_value()) return Error{codes::kVersionInvalid};
  // O_NONBLOCK keeps the open from waiting if the name turns out to be a FIFO. The regular-file
  // test follows on the open handle.
  UniqueFd fd(::openat((*parent)->dir.get(), (*parent)->leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return Error{codes::kVersionInvalid};
  return product_version_of_fd(fd.get());
}

}  // namespace zarvo::patch
