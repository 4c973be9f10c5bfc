/*
 * Checks an executable piece by piece: add counts, keeps the first two bytes and feeds the digest,
 * and matches gives the verdict once all bytes are in.
 */
#include "src/updates/package_check.h"

namespace zarvo::updates {

bool PackageCheck::add(const std::uint8_t* data, std::size_t size) {
  received_ += size;
  if (received_ > package_.bytes) return false;
  // The head may arrive split, "M" in one piece and "Z" in the next, so it is collected across
  // calls.
  for (std::size_t i = 0; head_.size() < 2 && i < size; ++i) head_ += static_cast<char>(data[i]);
  hash_.update(data, size);
  return true;
}

bool PackageCheck::matches() {
  return received_ == package_.bytes && hash_.hex_digest() == update::ascii_lower(package_.sha256) && head_ == "MZ";
}

}  // namespace zarvo::updates
