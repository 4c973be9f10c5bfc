/*
 * Cuts lines from a buffer refilled by the stream; bytes after the LF, or beyond the size limit,
 * stay buffered for the next call.
 */
#include "mail/line_reader.h"

namespace zarvo::mail {

std::string LineReader::read_line(std::size_t max_bytes) {
  std::string line;
  while (line.size() < max_bytes) {
    if (begin_ == end_) {
      begin_ = 0;
      end_ = stream_.read_some(buffer_.data(), buffer_.size());
      if (end_ == 0) break;  // end of stream
    }
    while (begin_ < end_ && line.size() < max_bytes) {
      const char c = static_cast<char>(buffer_[begin_++]);
      line.push_back(c);
      if (c == '\n') return line;
    }
  }
  return line;
}

}  // namespace zarvo::mail
