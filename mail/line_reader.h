// Buffered reading of protocol lines from a mail stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mail/mail_stream.h"

namespace zarvo::mail {

class LineReader {
 public:
  explicit LineReader(MailStream& stream, std::size_t buffer_size = 8192) : stream_(stream), buffer_(buffer_size) {}

  // Bytes up to and including the first LF, but never more than max_bytes; fewer (without LF)
  // when the stream ends first. Read failures are NetError from the stream.
  std::string read_line(std::size_t max_bytes);

  // Drops whatever was received but not yet read (used when the stream switches to TLS).
  void discard_buffered() { begin_ = end_ = 0; }
  std::size_t buffered() const { return end_ - begin_; }

 private:
  MailStream& stream_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace zarvo::mail
