/*
 * Turns descriptor messages into command calls and command results into answers that travel whole
 * or as a file slice. Decoding checks the sizes and the sealed file before any part is read or
 * handed on, and reports refusals through an error text. Preparing an answer picks the route by
 * size and falls back to inline data when no memory file can be made. Large answers can then wait
 * in a ticket map, bound to one window, where each issue and take first clears out expired
 * entries.
 */
#include "src/window_shell/descriptor_carriage.h"

#include <sys/stat.h>

#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "src/lib/file_io.h"
#include "src/platform/hex_text.h"
#include "src/window_shell/carriage_protocol.h"
#include "src/window_shell/ipc_codec.h"

namespace zarvo::platform {

namespace {

// Checks run from cheap to costly: text sizes, headers, part bounds, and only then the body or the
// arguments. It may throw on memory or JSON failures, which decode_descriptor_call turns into
// error texts.
std::optional<CommandCall> decode_parts(std::string name, std::string window, std::string_view args_json,
                                        std::string_view headers_json, bool raw,
                                        const std::vector<DescriptorPart>& parts, OwnedFd file, std::string& error) {
  auto malformed = [&error]() -> std::optional<CommandCall> {
    error = kMalformedCallText;
    return std::nullopt;
  };
  CommandCall call;
  call.name = std::move(name);
  call.window = std::move(window);
  call.descriptor_answers = true;

  if (args_json.size() > kMaxCallBytes || headers_json.size() > kMaxCallBytes) {
    error = kCallTooLargeText;
    return std::nullopt;
  }
  if (!headers_json.empty()) {
    JsonRead read = read_json_text(headers_json);
    if (!read.value || !read.value->is_object()) return malformed();
    const Json& headers = *read.value;
    for (auto it = headers.begin(); it != headers.end(); ++it) {
      if (!it->is_string()) return malformed();
      std::string key = it.key();
      // Lowercases ASCII letters only, whatever the locale. Names that differ only in case share
      // one entry, and the later one overwrites the earlier.
      for (char& c : key) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      call.headers[key] = it->get<std::string>();
    }
  }

  // Every part lies inside one memory file that can no longer change.
  if (!parts.empty()) {
    // The seal is checked before the size is taken, because the bounds below hold only if the file
    // cannot shrink afterwards.
    if (!file.valid() || !is_sealed_memory_file(file.get())) return malformed();
    struct stat st;
    if (::fstat(file.get(), &st) != 0) return malformed();
    const auto file_size = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t total = 0;
    for (const DescriptorPart& p : parts) {
      // Written as a subtraction because offset + length could wrap around 64 bits. In a file of
      // 100 bytes, offset 90 with length 20 is refused, since 20 exceeds the 10 left.
      if (p.offset > file_size || p.length > file_size - p.offset) return malformed();
      total += p.length;
      if (total > kMaxCallBytes) {
        error = kCallTooLargeText;
        return std::nullopt;
      }
    }
  }
  // Every slice shares ownership of the descriptor, so it stays open until the last slice is gone.
  auto shared = std::make_shared<const OwnedFd>(std::move(file));

  // A raw call needs exactly one part, and its argument text is not parsed.
  if (raw) {
    if (parts.size() != 1) return malformed();
    Bytes body;
    if (int err = read_slice(FileSlice{shared, parts[0].offset, parts[0].length}, body)) {
      if (err == ENOMEM) {
        error = kCallNoMemoryText;
        return std::nullopt;
      }
      return malformed();
    }
    call.raw_body = std::move(body);
    return call;
  }
  // Order matters: the argument object names parts by their index in this list.
  for (const DescriptorPart& p : parts) call.file_parts.push_back(FileSlice{shared, p.offset, p.length});
  // A text that cannot be read is answered as the command's argument failure.
  call.args = args_json.empty() ? Json::object() : parse_arguments(args_json, call);
  return call;
}

// Sixteen random bytes give 32 hex digits. A failing generator throws, so no guessable ticket is
// ever issued.
std::string random_ticket() {
  unsigned char raw[16];
  if (RAND_bytes(raw, sizeof raw) != 1) throw std::runtime_error("no random bytes for an answer ticket");
  return hex_text(raw, sizeof raw);
}

}  // namespace

std::optional<CommandCall> decode_descriptor_call(std::string name, std::string window, std::string_view args_json,
                                                  std::string_view headers_json, bool raw,
                                                  const std::vector<DescriptorPart>& parts, OwnedFd file,
                                                  std::string& error) {
  try {
    return decode_parts(std::move(name), std::move(window), args_json, headers_json, raw, parts, std::move(file),
                        error);
  } catch (const std::bad_alloc&) {
    error = kCallNoMemoryText;
    return std::nullopt;
  } catch (const Json::exception&) {
    // The argument text is read without exceptions; anything else the JSON library refuses is a
    // malformed call, never an exception that leaves the request handler.
    error = kMalformedCallText;
    return std::nullopt;
  }
}

// JSON and error results finish inside the switch; both byte kinds leave it and share the code
// below, differing only in the kind text.
PreparedAnswer prepare_answer(CommandResult result, bool descriptors) {
  PreparedAnswer a;
  switch (result.kind) {
    case CommandResult::Kind::Json:
      a.kind = "json";
      a.text = result.json_dump();
      // A large value travels as a large document does: its text in a sealed memory file, so that
      // neither the UI thread nor the connection the page's other answers use carries it.
      if (descriptors && a.text.size() >= carriage::kDescriptorThreshold) {
        int err = 0;
        if (auto memory = memory_file_with(reinterpret_cast<const std::uint8_t*>(a.text.data()), a.text.size(), err)) {
          a.file = std::move(memory);
          // The text now lives in the file, so the inline copy is dropped and the answer carries
          // one or the other.
          a.text.clear();
        }
        // Without a memory file the text still travels, whole.
      }
      return a;
    case CommandResult::Kind::Error:
      a.kind = "error";
      // Invalid UTF-8 in the error is replaced, since the library's default would throw here.
      a.text = Json(result.error).dump(-1, ' ', false, Json::error_handler_t::replace);
      return a;
    case CommandResult::Kind::Bytes:
    case CommandResult::Kind::JsonBytes:
      break;
  }
  a.kind = result.kind == CommandResult::Kind::Bytes ? "bytes" : "json-bytes";
  // Kept even when nothing is read here: a file sent by descriptor is read later, and a failure
  // then needs this prefix.
  a.read_failure_prefix = result.read_failure_prefix;
  const std::uint64_t size = result.file ? result.file->size : result.bytes.size();
  // The threshold itself counts as large: 1048576 bytes go by descriptor, 1048575 travel whole.
  const bool by_descriptor = descriptors && size >= carriage::kDescriptorThreshold;
  if (result.file && !by_descriptor) {
    if (int err = read_slice(*result.file, a.bytes)) {
      return prepare_answer(CommandResult::fail(result.read_failure_prefix + system_error_text(err)), descriptors);
    }
    return a;
  }
  // Only a large file with descriptors allowed gets this far; its slice is passed on unread.
  if (result.file) {
    a.file = std::move(result.file);
    return a;
  }
  if (by_descriptor) {
    int err = 0;
    if (auto memory = memory_file_with(result.bytes.data(), result.bytes.size(), err)) {
      a.file = std::move(memory);
      return a;
    }
    // Without a memory file the bytes still travel, whole.
  }
  a.bytes = std::move(result.bytes);
  return a;
}

bool carriage_message_allowed(bool bridged, const std::string& label, const char* uri) {
  if (!bridged || (label != "main" && label != "print-preview") || !uri) return false;
  static const char kPrefix[] = "zarvo://localhost/";
  // The length leaves out the terminating zero, so this is a prefix match. The slash after the
  // host is part of it, which keeps out longer host names that merely begin with localhost.
  return std::strncmp(uri, kPrefix, sizeof kPrefix - 1) == 0;
}

std::string AnswerTickets::issue(const std::string& window, PreparedAnswer answer, Clock::time_point now) {
  expire(now);
  std::string ticket = random_ticket();
  kept_[ticket] = Kept{window, std::move(answer), now};
  return ticket;
}

std::optional<PreparedAnswer> AnswerTickets::take(const std::string& ticket, const std::string& window,
                                                  Clock::time_point now) {
  expire(now);
  auto it = kept_.find(ticket);
  if (it == kept_.end() || it->second.window != window) return std::nullopt;
  // Moved out before the erase, which destroys the entry and makes the iterator invalid.
  PreparedAnswer answer = std::move(it->second.answer);
  kept_.erase(it);
  return answer;
}

std::size_t AnswerTickets::expire(Clock::time_point now) {
  for (auto it = kept_.begin(); it != kept_.end();) {
    // An answer aged exactly kLifetime is already dropped: issued at second 0, it can be taken at
    // 59 but not at 60. Erase returns the next entry, so the loop advances by itself only when it
    // keeps one.
    if (now - it->second.issued >= kLifetime) it = kept_.erase(it);
    else ++it;
  }
  return kept_.size();
}

void AnswerTickets::drop_window(const std::string& window) {
  for (auto it = kept_.begin(); it != kept_.end();) {
    if (it->second.window == window) it = kept_.erase(it);
    else ++it;
  }
}

}  // namespace zarvo::platform
