/*
 * Encodes and decodes frame payloads and moves whole frames over a stream socket. The writer
 * appends values in call order and the reader must take them back in the same order with the same
 * types, since a payload carries no field tags. Sending and receiving both loop, because a stream
 * socket may pass on a part of a frame at a time.
 */
#include "src/native_reader/helper/helper_protocol.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>

namespace zarvo::native_reader::helper {

PayloadWriter& PayloadWriter::u8(std::uint8_t v) {
  bytes_.push_back(v);
  return *this;
}

PayloadWriter& PayloadWriter::u32(std::uint32_t v) {
  // Lowest byte first, whatever the machine's byte order: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}

PayloadWriter& PayloadWriter::u64(std::uint64_t v) {
  for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}

PayloadWriter& PayloadWriter::f64(double v) {
  std::uint64_t bits;
  // The bit pattern is copied, not converted, so the exact double arrives, including infinities
  // and not-a-number.
  std::memcpy(&bits, &v, sizeof bits);
  return u64(bits);
}

PayloadWriter& PayloadWriter::text(const std::string& v) {
  u32(static_cast<std::uint32_t>(v.size()));
  bytes_.insert(bytes_.end(), v.begin(), v.end());
  return *this;
}

const std::uint8_t* PayloadReader::take(std::size_t n) {
  // The cursor stays at or below the size, so this subtraction cannot wrap, whereas at_ + n might
  // where std::size_t is narrow.
  if (bytes_.size() - at_ < n) throw std::runtime_error("short helper frame");
  const std::uint8_t* p = bytes_.data() + at_;
  at_ += n;
  return p;
}

std::uint8_t PayloadReader::u8() { return *take(1); }

std::uint32_t PayloadReader::u32() {
  const std::uint8_t* p = take(4);
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{p[i]} << (8 * i);
  return v;
}

std::uint64_t PayloadReader::u64() {
  const std::uint8_t* p = take(8);
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= std::uint64_t{p[i]} << (8 * i);
  return v;
}

double PayloadReader::f64() {
  std::uint64_t bits = u64();
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::string PayloadReader::text() {
  std::uint32_t n = u32();
  // The length is checked against the bytes left before the string is made, so a false length
  // throws without a large allocation.
  const std::uint8_t* p = take(n);
  return std::string(reinterpret_cast<const char*>(p), n);
}

bool write_frame(int fd, Kind kind, const std::vector<std::uint8_t>& payload) {
  std::uint8_t header[5];
  const std::uint32_t n = static_cast<std::uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) header[i] = static_cast<std::uint8_t>(n >> (8 * i));
  header[4] = static_cast<std::uint8_t>(kind);
  // Header and payload go out in one call without being joined in a new buffer. The const_cast is
  // needed because iovec has no const form; sendmsg just reads the bytes.
  iovec parts[2] = {{header, sizeof header}, {const_cast<std::uint8_t*>(payload.data()), payload.size()}};
  int count = payload.empty() ? 1 : 2;
  iovec* at = parts;
  while (count > 0) {
    msghdr msg{};
    msg.msg_iov = at;
    msg.msg_iovlen = static_cast<std::size_t>(count);
    ssize_t sent = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) return false;
    std::size_t done = static_cast<std::size_t>(sent);
    // Skips the parts sent in full, then moves into the one cut short: if 45 bytes of a 5-byte
    // header and 100-byte payload went out, the header is done and the payload resumes at byte 40
    // with 60 left.
    while (count > 0 && done >= at->iov_len) {
      done -= at->iov_len;
      ++at;
      --count;
    }
    if (count > 0) {
      at->iov_base = static_cast<std::uint8_t*>(at->iov_base) + done;
      at->iov_len -= done;
    }
  }
  return true;
}

namespace {

ReadStatus read_exact(int fd, std::uint8_t* out, std::size_t n,
                      const std::optional<std::chrono::steady_clock::time_point>& deadline) {
  std::size_t got = 0;
  while (got < n) {
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return ReadStatus::TimedOut;
      pollfd p{fd, POLLIN, 0};
      // The extra millisecond makes up for the fraction cut off by the cast. The cap keeps the
      // value within int; a poll that ends early just goes round and checks the deadline again.
      int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count() + 1, 60'000)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return ReadStatus::Failed;
      if (ready == 0) continue;
    }
    ssize_t r = ::recv(fd, out + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return ReadStatus::Failed;
    // An end of stream counts as Closed even when part of the data has already arrived.
    if (r == 0) return ReadStatus::Closed;
    got += static_cast<std::size_t>(r);
  }
  return ReadStatus::Ok;
}

}  // namespace

ReadStatus read_frame(int fd, Frame& frame, std::optional<std::chrono::steady_clock::time_point> deadline,
                      std::size_t max_payload) {
  std::uint8_t header[5];
  ReadStatus status = read_exact(fd, header, sizeof header, deadline);
  if (status != ReadStatus::Ok) return status;
  std::uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= std::uint32_t{header[i]} << (8 * i);
  // Checked before the payload is allocated. The payload then stays unread in the socket, so the
  // next frame can't be found after this failure.
  if (n > max_payload) return ReadStatus::Failed;
  // An unknown kind byte is passed on as it is; the caller has to reject it.
  frame.kind = static_cast<Kind>(header[4]);
  try {
    frame.payload.resize(n);
  } catch (const std::bad_alloc&) {
    return ReadStatus::Failed;
  }
  // The same deadline covers header and payload, so it bounds the whole frame.
  return read_exact(fd, frame.payload.data(), n, deadline);
}

}  // namespace zarvo::native_reader::helper
