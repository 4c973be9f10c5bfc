/*
 * Translates between IPC messages and the program's command types. command_name_from_path takes
 * the command's name from a request path, decode_call turns the headers and body into a
 * CommandCall, and encode_answer turns a CommandResult into a body with its kind and content type.
 * The functions keep no state. Decoding failures are reported as nullopt, with a text in the error
 * argument from decode_call.
 */
#include "platform/ipc_codec.h"

#include <glib.h>

#include <cstring>

namespace zarvo::platform {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

// Drops parameters and letter case: "Application/JSON; charset=utf-8" gives "application/json".
std::string media_type(const std::string& content_type) {
  return lower(content_type.substr(0, content_type.find(';')));
}

}  // namespace

std::optional<std::string> command_name_from_path(std::string_view path) {
  if (path.substr(0, kIpcPathPrefix.size()) != kIpcPathPrefix) return std::nullopt;
  std::string rest(path.substr(kIpcPathPrefix.size()));
  // The query and fragment are cut before unescaping, so an escaped "%3F" stays in the name as a
  // question mark.
  rest = rest.substr(0, rest.find_first_of("?#"));
  gchar* unescaped = g_uri_unescape_string(rest.c_str(), nullptr);
  if (!unescaped) return std::nullopt;
  std::string name(unescaped);
  g_free(unescaped);
  return name;
}

std::optional<CommandCall> decode_call(std::string name, std::string window, const std::string& content_type,
                                       const std::map<std::string, std::string>& headers, Bytes body,
                                       std::string& error) {
  CommandCall call;
  call.name = std::move(name);
  call.window = std::move(window);
  // Keys are stored in lower case so that the lookup of "x-zarvo-parts" below works however the
  // sender wrote it.
  for (const auto& [k, v] : headers) call.headers[lower(k)] = v;
  const std::string type = media_type(content_type);

  if (type == "application/octet-stream") {
    call.raw_body = std::move(body);
    return call;
  }
  if (type == "application/x-zarvo-parts") {
    if (body.size() < 4) {
      error = "Malformed command call.";
      return std::nullopt;
    }
    // The length is little-endian: bytes 02 00 00 00 mean 2. The top byte is widened first so that
    // its shift can't reach an int's sign bit.
    std::uint32_t json_len = body[0] | (body[1] << 8) | (body[2] << 16) | (static_cast<std::uint32_t>(body[3]) << 24);
    if (json_len > body.size() - 4) {
      error = "Malformed command call.";
      return std::nullopt;
    }
    auto it = call.headers.find("x-zarvo-parts");
    std::vector<std::size_t> lengths;
    if (it != call.headers.end() && !it->second.empty()) {
      gchar** parts = g_strsplit(it->second.c_str(), ",", -1);
      for (gchar** p = parts; *p; ++p) {
        gchar* end = nullptr;
        guint64 n = g_ascii_strtoull(*p, &end, 10);
        // Rejects an entry with no digits or with trailing text, so "3,,4" and "3x" both fail.
        if (end == *p || *end != '\0') {
          g_strfreev(parts);
          error = "Malformed command call.";
          return std::nullopt;
        }
        lengths.push_back(static_cast<std::size_t>(n));
      }
      g_strfreev(parts);
    }
    // The total must match the body exactly. A 2-byte JSON head with parts of 4 and 5 bytes needs
    // 4 + 2 + 4 + 5 = 15 bytes.
    std::size_t total = 4 + json_len;
    for (std::size_t n : lengths) {
      // total never exceeds body.size(), so the subtraction can't wrap, and comparing this way
      // avoids overflow from a huge n.
      if (n > body.size() - total) {
        error = "Malformed command call.";
        return std::nullopt;
      }
      total += n;
    }
    if (total != body.size()) {
      error = "Malformed command call.";
      return std::nullopt;
    }
    // Every part but the last is copied out; the last one takes over the body's own buffer, so
    // the largest part (usually the only one) is never held twice.
    Bytes head(body.begin() + 4, body.begin() + 4 + json_len);
    std::size_t pos = 4 + json_len;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      const std::size_t n = lengths[i];
      if (i + 1 < lengths.size()) {
        call.blobs.emplace_back(body.begin() + static_cast<std::ptrdiff_t>(pos),
                                body.begin() + static_cast<std::ptrdiff_t>(pos + n));
      } else {
        // Dropping everything before the last part leaves exactly its n bytes, since the total was
        // checked above.
        body.erase(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(pos));
        body.resize(n);
        call.blobs.push_back(std::move(body));
      }
      pos += n;
    }
    body = std::move(head);
  }
  // application/json, or the JSON head of a parts body.
  Json args = body.empty() ? Json::object() : Json::parse(body.begin(), body.end(), nullptr, false);
  if (args.is_discarded()) {
    error = "Malformed command call.";
    return std::nullopt;
  }
  call.args = std::move(args);
  return call;
}

EncodedAnswer encode_answer(CommandResult result) {
  EncodedAnswer a;
  switch (result.kind) {
    case CommandResult::Kind::Json: {
      a.kind = "json";
      a.content_type = "application/json";
      std::string text = result.json_dump();
      a.body.assign(text.begin(), text.end());
      break;
    }
    case CommandResult::Kind::Bytes:
      a.kind = "bytes";
      a.content_type = "application/octet-stream";
      a.body = std::move(result.bytes);
      break;
    case CommandResult::Kind::JsonBytes:
      a.kind = "json-bytes";
      a.content_type = "application/octet-stream";
      a.body = std::move(result.bytes);
      break;
    case CommandResult::Kind::Error: {
      a.kind = "error";
      a.content_type = "application/json";
      // The replace handler substitutes invalid UTF-8 in the error text, where the default handler
      // would throw.
      std::string text = Json(result.error).dump(-1, ' ', false, Json::error_handler_t::replace);
      a.body.assign(text.begin(), text.end());
      break;
    }
  }
  return a;
}

}  // namespace zarvo::platform
