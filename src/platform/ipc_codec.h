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
// the failure as a JSON string).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "lib/command.h"

namespace zarvo::platform {

inline constexpr std::string_view kIpcPathPrefix = "/__zarvo/ipc/";

// Builds the call from a request; nullopt with `error` set when the body is malformed.
std::optional<CommandCall> decode_call(std::string name, std::string window, const std::string& content_type,
                                       const std::map<std::string, std::string>& headers, Bytes body,
                                       std::string& error);

struct EncodedAnswer {
  std::string kind;          // value of x-zarvo-answer
  std::string content_type;
  Bytes body;
};
EncodedAnswer encode_answer(CommandResult result);

// The command name of a request path ("/__zarvo/ipc/read_pdf_path"), percent-decoded; nullopt for
// other paths.
std::optional<std::string> command_name_from_path(std::string_view path);

}  // namespace zarvo::platform
