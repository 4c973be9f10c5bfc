// The command contract between the page and the back-end: one call in, one answer out.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/lib/file_slice.h"

namespace zarvo {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

class AppHandle;  // the running application (windows, events, UI thread); see app_handle.h

// An argument the carriage refused while it read the call (a member given twice in one object);
// the dispatcher answers it as the command's argument failure before the body runs.
struct RefusedArgument {
  std::string key;
  std::string message;
};

// One command call as the shell hands it over.
//
// Byte arguments may arrive in three forms: a JSON array of numbers 0..255 (the documented form);
// as the shell's bridge sends typed arrays, an object {"$zarvoBytes": N} that refers to blobs[N];
// or, for large ones handed over by descriptor, {"$zarvoFile": N} that refers to file_parts[N].
// Argument readers accept all three, so handlers never see the difference.
struct CommandCall {
  std::string name;
  std::string window;                     // label of the calling window: "main" or "print-preview"
  std::optional<Json> args;               // the argument object; absent when the call carries a raw body
  std::vector<Bytes> blobs;               // binary parts referenced by {"$zarvoBytes": N}
  std::optional<Bytes> raw_body;          // raw request body (set_print_document)
  std::map<std::string, std::string> headers;  // request headers, names in lower case
  std::vector<FileSlice> file_parts;      // parts in a memory file, referenced by {"$zarvoFile": N}
  // The carriage can hand a large byte answer over as a descriptor (CommandResult::raw_file).
  bool descriptor_answers = false;
  std::optional<RefusedArgument> refused;
};

// One answer. Success is a JSON value, raw bytes, or bytes that the page receives as a JSON byte
// array; failure is one string.
struct CommandResult {
  enum class Kind { Json, Bytes, JsonBytes, Error };
  Kind kind = Kind::Json;
  Json json;           // Kind::Json (OrderedJson values convert losslessly through dump/parse)
  std::string json_text;  // when non-empty, the exact compact JSON text to answer (keeps key order)
  Bytes bytes;         // Kind::Bytes and Kind::JsonBytes
  // Kind::Bytes or Kind::JsonBytes whose bytes stay in a file (in place of `bytes`), and the text
  // put before the system's error text when reading them fails.
  std::optional<FileSlice> file;
  std::string read_failure_prefix;
  std::string error;   // Kind::Error

  static CommandResult ok(Json value = nullptr);
  static CommandResult ok_ordered(const OrderedJson& value);  // key order kept as built
  static CommandResult ok_text(std::string json_text);         // compact JSON text written already
  static CommandResult raw(Bytes bytes);
  // Raw bytes that stay in the file; only for calls whose carriage takes descriptors.
  static CommandResult raw_file(FileSlice file, std::string read_failure_prefix);
  static CommandResult json_bytes(Bytes bytes);
  static CommandResult fail(std::string message);

  bool is_error() const { return kind == Kind::Error; }
  // The compact JSON text of a Json answer (json_text when set).
  std::string json_dump() const;
};

// Thrown by argument readers; the dispatcher answers
// "invalid args `KEY` for command `NAME`: MESSAGE".
struct ArgError : std::runtime_error {
  std::string key;
  ArgError(std::string key_, const std::string& message) : std::runtime_error(message), key(std::move(key_)) {}
};

// Reads the page arguments of one call. Every reader throws ArgError with the message of the
// command contract; optional readers answer nullopt for a missing key or a null value.
class Args {
 public:
  explicit Args(CommandCall& call) : call_(call) {}

  std::string text(const std::string& key);
  std::optional<std::string> opt_text(const std::string& key);
  bool boolean(const std::string& key);
  std::optional<bool> opt_boolean(const std::string& key);
  std::uint32_t number(const std::string& key);
  std::optional<std::uint32_t> opt_number(const std::string& key);
  Bytes bytes(const std::string& key);
  std::optional<Bytes> opt_bytes(const std::string& key);
  // A byte array that a body copies on without holding it: a part handed over in a memory file
  // stays there.
  ByteArg byte_arg(const std::string& key);
  std::vector<std::string> text_list(const std::string& key);
  std::optional<std::vector<std::string>> opt_text_list(const std::string& key);
  // The raw JSON value of a record argument; the owner reads its fields with the helpers below.
  const Json& value(const std::string& key);
  const Json* opt_value(const std::string& key);

  // Byte array inside a record value (either form); throws ArgError(key, ...) when malformed.
  Bytes bytes_of(const Json& v, const std::string& key);

  CommandCall& call() { return call_; }

 private:
  const Json* find(const std::string& key);  // null when missing; throws for a raw-body call
  CommandCall& call_;
};

// Reads a byte array from a JSON value in any form, moving a referenced blob out of `blobs` and
// reading a referenced file part. Throws std::invalid_argument with the JSON reader's message when
// the value is not a byte array.
Bytes json_to_bytes(const Json& v, std::vector<Bytes>& blobs, const std::vector<FileSlice>& files = {});
// The same, keeping a file part in its file.
ByteArg json_to_byte_arg(const Json& v, std::vector<Bytes>& blobs, const std::vector<FileSlice>& files);

// The first argument that refers to one binary part twice (such a call is refused: the part
// could be read only once), as the argument failure to answer.
std::optional<RefusedArgument> find_repeated_part(const Json& args);

class ManagedStates;

// Everything a command body can reach: the call, its argument reader, the application and the
// managed states.
struct CommandContext {
  CommandCall& call;
  Args& args;
  AppHandle& app;
  ManagedStates& states;
};

using CommandHandler = std::function<CommandResult(CommandContext&)>;

}  // namespace zarvo
