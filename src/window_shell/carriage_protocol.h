// What the UI process and the web process extension agree on for the descriptor carriage: the
// user-message names, their parameter formats and the script names. Included by both sides, so it
// holds constants only.
//
// A call whose byte arguments reach kDescriptorThreshold travels as one user message from the
// page's web process to its web view:
//   "zarvo-call"   (name, argument object JSON, request headers JSON, raw body?, [(offset, length)])
//                  one sealed memory file in the message's descriptor list holds every part; the
//                  argument object refers to part N as {"$zarvoFile": N}; a raw body is part 0.
// A byte answer or JSON text of at least kDescriptorThreshold to a call that came as a fetch
// request is kept by the UI process under a one-time ticket, which the page redeems with
//   "zarvo-take"   (ticket)
// Both are answered with the reply
//   "zarvo-answer" (kind, text, inline bytes, offset, size, read failure prefix)
//                  kind "json" and "error" carry JSON text; "bytes" and "json-bytes" carry the
//                  inline bytes; with one descriptor in the reply, any of "json", "bytes" and
//                  "json-bytes" carries `size` bytes at `offset` of that file instead (for "json",
//                  the UTF-8 of its JSON text); a failed read of it is answered as the prefix and
//                  the system's error text.
#pragma once

#include <cstddef>

namespace zarvo::platform::carriage {

// Byte arguments, byte answers and JSON answers from this size on travel by descriptor.
inline constexpr std::size_t kDescriptorThreshold = 1 << 20;

inline constexpr const char* kCallMessage = "zarvo-call";
inline constexpr const char* kTakeMessage = "zarvo-take";
inline constexpr const char* kAnswerMessage = "zarvo-answer";
inline constexpr const char* kCallFormat = "(sssba(tt))";
inline constexpr const char* kTakeFormat = "(s)";
inline constexpr const char* kAnswerFormat = "(ssaytts)";

// The object the extension gives the page of a bridged window; the bridge takes it and removes
// it from the window before the page's own scripts run.
inline constexpr const char* kScriptGlobal = "__ZARVO_CARRIAGE__";

// A fetch request of the bridge with this header set to "1" accepts an answer ticket.
inline constexpr const char* kDescriptorHeader = "x-zarvo-descriptors";

// The folder beside the program that holds the extension.
inline constexpr const char* kExtensionFolder = "web-extension";

}  // namespace zarvo::platform::carriage
