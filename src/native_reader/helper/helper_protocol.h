// Frames between the reader worker and its render helper process, over a stream socket: a
// little-endian u32 payload length, one kind byte, then the payload.
//
// Worker to helper:
//   Init    mode u8 (1 PDFium, 2 fallback), library path text      -> Ok | Error
//   Open    id u32, path text, length u64, has digest u8, digest   -> Opened | Error
//   Render  id u32, page u32, width u32, height u32, crop 4 x f64, -> [Drawn, then Continue|Drop]
//           format u8 (0 PNG, 1 JPEG), quality u8                     then Image | Error
//   Close   id u32                                                 -> nothing
// Helper to worker:
//   Ok; Error text; Opened pages u32, width f64, height f64; Drawn; Image (the payload is the PNG or JPEG)
// Texts are a u32 length and UTF-8 bytes; numbers are little-endian.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zarvo::native_reader::helper {

enum class Kind : std::uint8_t {
  Init = 'I',
  Open = 'O',
  Render = 'R',
  Close = 'Q',
  Continue = 'C',
  Drop = 'X',
  Ok = 'K',
  Error = 'E',
  Opened = 'D',
  Drawn = 'W',
  Image = 'P',
};

enum class Mode : std::uint8_t { Pdfium = 1, Fallback = 2 };

struct Frame {
  Kind kind;
  std::vector<std::uint8_t> payload;
};

class PayloadWriter {
 public:
  PayloadWriter& u8(std::uint8_t v);
  PayloadWriter& u32(std::uint32_t v);
  PayloadWriter& u64(std::uint64_t v);
  PayloadWriter& f64(double v);
  PayloadWriter& text(const std::string& v);
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads a payload; throws std::runtime_error when it is shorter than what is read.
class PayloadReader {
 public:
  explicit PayloadReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::uint8_t u8();
  std::uint32_t u32();
  std::uint64_t u64();
  double f64();
  std::string text();

 private:
  const std::uint8_t* take(std::size_t n);
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
};

// Writes one frame; false when the peer has gone. Never raises SIGPIPE.
bool write_frame(int fd, Kind kind, const std::vector<std::uint8_t>& payload);

enum class ReadStatus { Ok, Closed, TimedOut, Failed };

// Reads one frame. With a deadline, gives up with TimedOut when it passes; without one it blocks.
// Frames longer than max_payload fail.
ReadStatus read_frame(int fd, Frame& frame, std::optional<std::chrono::steady_clock::time_point> deadline,
                      std::size_t max_payload);

}  // namespace zarvo::native_reader::helper
