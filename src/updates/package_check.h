// The check of an update executable read in order, from the network or from disk: exactly the
// package's size and SHA-256 (the package's digest compared lower-cased), starting with "MZ".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "src/update_protocol/records.h"
#include "src/update_protocol/text_codec.h"

namespace zarvo::updates {

class PackageCheck {
 public:
  explicit PackageCheck(const update::Package& package) : package_(package) {}
  // Adds the next bytes; false as soon as more bytes than announced have arrived.
  bool add(const std::uint8_t* data, std::size_t size);
  // True when everything added has the package's size, digest and head. Ends the digest.
  bool matches();
  std::uint64_t received() const { return received_; }

 private:
  const update::Package& package_;
  update::Sha256 hash_;
  std::string head_;
  std::uint64_t received_ = 0;
};

}  // namespace zarvo::updates
