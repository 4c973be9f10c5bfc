// Reads the JSON text of a command call's argument object (and of a descriptor call's headers),
// the same way on both carriages: strictly, with nesting bounded, and never by an exception that
// could leave the request handler. Every failure of the text becomes a refusal that the command
// answers as its argument failure.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "src/lib/command.h"

namespace zarvo::platform {

// The deepest nesting of arrays and objects the program reads; the page's arguments nest a few
// levels at most.
inline constexpr std::size_t kMaxArgumentDepth = 256;

// The key under which a failure outside every member of the argument object is answered.
inline constexpr const char* kWholeArgumentsKey = "arguments";

// The outcome of reading JSON text: the value, or why the text was refused. `member` names the
// top-level member whose value held the failure; empty when it lies outside every member.
struct JsonRead {
  std::optional<Json> value;
  std::string member;
  std::string failure;
};

// Reads one JSON value: syntax, encoding (UTF-8 only), numbers that overflow, nesting deeper than
// kMaxArgumentDepth and an object that holds one member name twice are each refused with a short
// message that quotes nothing of the text but a bounded prefix.
JsonRead read_json_text(std::string_view text);

// Reads the argument object of a call. A refused text sets `call.refused` (under the top-level
// member that holds the failure, else kWholeArgumentsKey) and answers an empty object; the
// dispatcher then answers the command's argument failure, or, for a name that is no command, the
// not-found text.
Json parse_arguments(std::string_view text, CommandCall& call);

}  // namespace zarvo::platform
