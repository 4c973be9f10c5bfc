// The UI process's side of the descriptor carriage (carriage_protocol.h): calls whose byte
// arguments came in a sealed memory file, answers prepared for either path (small ones whole,
// large ones as a descriptor of the file or of a memory file), and the one-time tickets under
// which a large answer to a fetch request waits for its page.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/lib/command.h"

namespace zarvo::platform {

struct DescriptorPart {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// Builds a call that came by descriptor. `file` holds every part (it must be a memory file sealed
// against changes); the argument object refers to part N as {"$zarvoFile": N}; a raw call's body
// is its only part, read into memory. nullopt with `error` set when the call is malformed or too
// large.
std::optional<CommandCall> decode_descriptor_call(std::string name, std::string window, std::string_view args_json,
                                                  std::string_view headers_json, bool raw,
                                                  const std::vector<DescriptorPart>& parts, OwnedFd file,
                                                  std::string& error);

// An answer ready to travel. Kinds: "json" (JSON text, or for a large value the text in a file
// slice handed over by descriptor), "error" (JSON text), "bytes" and "json-bytes" (inline bytes, or
// a file slice handed over by descriptor).
struct PreparedAnswer {
  std::string kind;
  std::string text;
  Bytes bytes;
  std::optional<FileSlice> file;
  std::string read_failure_prefix;
};

// Prepares a command's answer. With `descriptors`, byte answers and JSON texts of at least the
// carriage's threshold travel as a descriptor: a file answer as it is, bytes and texts in memory
// through a sealed memory file; smaller ones, and every answer without `descriptors`, travel whole
// (a file answer is read here; a read failure becomes the answer's failure). Runs on the thread
// that answers, so that a large answer is written out there, never on the UI thread.
PreparedAnswer prepare_answer(CommandResult result, bool descriptors);

// True when a message of the descriptor carriage may come from this web view: one of the windows
// that carry the bridge ("main", "print-preview"), showing the page of the program's own origin.
bool carriage_message_allowed(bool bridged, const std::string& label, const char* uri);

// Large answers to fetch requests, each kept for the web view that asked until that view takes
// it once or it expires. Used on the UI thread only.
class AnswerTickets {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kLifetime{60};

  // Keeps the answer; answers its ticket (32 random hex digits).
  std::string issue(const std::string& window, PreparedAnswer answer, Clock::time_point now = Clock::now());
  // The answer of a ticket issued to `window`, removed; nullopt for an unknown, expired or
  // foreign ticket (a foreign one stays for its own window).
  std::optional<PreparedAnswer> take(const std::string& ticket, const std::string& window,
                                     Clock::time_point now = Clock::now());
  // Drops expired answers (their descriptors close); answers how many remain.
  std::size_t expire(Clock::time_point now = Clock::now());
  // Drops every answer kept for a window that has gone.
  void drop_window(const std::string& window);
  std::size_t size() const { return kept_.size(); }

 private:
  struct Kept {
    std::string window;
    PreparedAnswer answer;
    Clock::time_point issued;
  };
  std::map<std::string, Kept> kept_;
};

}  // namespace zarvo::platform
