// How command calls and answers travel between the page's bridge and the shell.
//
// A call is a POST to "/__zarvo/ipc/<command>" on the page's own origin:
//   Content-Type application/json           body = the argument object
//   Content-Type application/x-zarvo-parts  body = u32 little-endian JSON length, the argument
//                                           object, then binary parts; header "x-zarvo-parts"
//                                           lists their lengths ("12,4096"); the object refers to
//                                           part N as {"$zarvoBytes": N}
//   Content-Type application/octet-stream   a raw body (the request's own headers travel along)
// An answer carries "x-zarvo-answer": "json", "bytes", "json-bytes" or "error" (the body is then
// the failure as a JSON string), or "ticket" (a JSON object {"ticket": T}: a large byte or JSON
// answer the page redeems through the descriptor carriage, descriptor_carriage.h).
//
// Calls with large byte arguments travel by descriptor instead (descriptor_carriage.h); both
// paths read the argument object with parse_arguments (argument_text.h) and bound their size by kMaxCallBytes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "src/lib/command.h"
#include "src/window_shell/argument_text.h"
#include "src/window_shell/descriptor_carriage.h"

namespace zarvo::platform {

inline constexpr std::string_view kIpcPathPrefix = "/__zarvo/ipc/";

// The largest call the program takes: the largest argument any command accepts (a document of
// 1 GiB, the read commands' cap) and room for the argument object around it.
inline constexpr std::uint64_t kMaxCallBytes = (std::uint64_t{1} << 30) + (std::uint64_t{1} << 20);
inline constexpr const char* kCallTooLargeText =
    "The command call is too large: the program takes at most 1 GiB of data in one call.";
inline constexpr const char* kCallNoMemoryText = "There is not enough memory to take the command call.";
inline constexpr const char* kMalformedCallText = "Malformed command call.";

// Builds the call from a request; nullopt with `error` set when the body is malformed.
std::optional<CommandCall> decode_call(std::string name, std::string window, const std::string& content_type,
                                       const std::map<std::string, std::string>& headers, Bytes body,
                                       std::string& error);

// A request body being received, never more than `bound` bytes and never more than memory
// allows: each failure is a text for the call's answer, never an abort.
class CallBody {
 public:
  explicit CallBody(std::uint64_t bound = kMaxCallBytes) : bound_(bound) {}
  // Prepares for the declared length (Content-Length) when there is one.
  std::optional<std::string> expect(std::optional<std::uint64_t> declared);
  // Room for the next read of up to `want` bytes; nullptr with `error` set when none can be had.
  std::uint8_t* room(std::size_t want, std::size_t& room_size, std::string& error);
  // `n` bytes of the room were filled.
  void filled(std::size_t n);
  // The bytes so far; the body is empty afterwards.
  Bytes take();

 private:
  std::uint64_t bound_;
  Bytes bytes_;
  std::size_t used_ = 0;
};

struct EncodedAnswer {
  std::string kind;          // value of x-zarvo-answer
  std::string content_type;
  Bytes body;
};
// The answer in full for a request that takes no descriptors; bytes kept in a file are read here.
EncodedAnswer encode_answer(CommandResult result);
// The response of a prepared answer that travels whole (one without a file).
EncodedAnswer encode_prepared(PreparedAnswer answer);

// The command name of a request path ("/__zarvo/ipc/read_pdf_path"), percent-decoded; nullopt for
// other paths.
std::optional<std::string> command_name_from_path(std::string_view path);

}  // namespace zarvo::platform
