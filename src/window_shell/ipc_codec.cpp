/*
 * Turns what a page's command request carries into a CommandCall, and a command's result into the
 * bytes of a response. A body is first gathered in a CallBody: expect() once, then room() and
 * filled() in turn for each read, then take(). The bytes go with the name, window and headers to
 * decode_call, which chooses how to read them by media type. In the other direction
 * encode_prepared chooses content type and body by the answer's kind. Failures are handed back as
 * text for the caller to answer with.
 */
#include "src/window_shell/ipc_codec.h"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "src/lib/file_io.h"

namespace zarvo::platform {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s;
}

// Parameters after the semicolon are dropped, so "Application/JSON; charset=utf-8" compares as
// "application/json".
std::string media_type(const std::string& content_type) {
  return lower(content_type.substr(0, content_type.find(';')));
}

}  // namespace

std::optional<std::string> command_name_from_path(std::string_view path) {
  if (path.substr(0, kIpcPathPrefix.size()) != kIpcPathPrefix) return std::nullopt;
  std::string rest(path.substr(kIpcPathPrefix.size()));
  // The query is cut off before unescaping, so an escaped question mark stays part of the name:
  // "a%3Fb?x=1" gives "a?b".
  rest = rest.substr(0, rest.find_first_of("?#"));
  gchar* unescaped = g_uri_unescape_string(rest.c_str(), nullptr);
  // GLib returns null for a broken escape or an escaped NUL; such a path then counts as no command
  // path.
  if (!unescaped) return std::nullopt;
  std::string name(unescaped);
  g_free(unescaped);
  return name;
}

std::optional<std::string> CallBody::expect(std::optional<std::uint64_t> declared) {
  if (!declared) return std::nullopt;
  if (*declared > bound_) return std::string(kCallTooLargeText);
  try {
    bytes_.reserve(static_cast<std::size_t>(*declared));
  } catch (const std::bad_alloc&) {
    return std::string(kCallNoMemoryText);
  } catch (const std::length_error&) {
    return std::string(kCallNoMemoryText);
  }
  return std::nullopt;
}

std::uint8_t* CallBody::room(std::size_t want, std::size_t& room_size, std::string& error) {
  // With a bound of 10, room is given until 11 bytes are in: a body of 10 gets one more read that
  // meets the end of the stream, a body of 11 is refused at the next call.
  if (used_ >= bound_ + 1) {
    error = kCallTooLargeText;
    return nullptr;
  }
  // Reading one byte past the bound tells a body that is too large from one that fits exactly.
  const std::size_t left = static_cast<std::size_t>(bound_ + 1 - used_);
  try {
    if (bytes_.capacity() - used_ < want) {
      std::size_t grow = std::max(bytes_.capacity() * 2, used_ + want);
      bytes_.reserve(std::min<std::size_t>(grow, static_cast<std::size_t>(bound_ + 1)));
    }
    room_size = std::min(bytes_.capacity() - used_, left);
    // The vector must already span the room handed out, since the reader writes through the
    // pointer; filled() cuts it back to what arrived.
    bytes_.resize(used_ + room_size);
  } catch (const std::bad_alloc&) {
    error = kCallNoMemoryText;
    return nullptr;
  } catch (const std::length_error&) {
    error = kCallNoMemoryText;
    return nullptr;
  }
  return bytes_.data() + used_;
}

void CallBody::filled(std::size_t n) {
  used_ += n;
  bytes_.resize(used_);
}

Bytes CallBody::take() {
  Bytes out = std::move(bytes_);
  bytes_ = {};
  used_ = 0;
  return out;
}

namespace {

std::optional<CommandCall> decode_request(std::string name, std::string window, const std::string& content_type,
                                          const std::map<std::string, std::string>& headers, Bytes body,
                                          std::string& error) {
  CommandCall call;
  call.name = std::move(name);
  call.window = std::move(window);
  for (const auto& [k, v] : headers) call.headers[lower(k)] = v;
  const std::string type = media_type(content_type);

  if (type == "application/octet-stream") {
    call.raw_body = std::move(body);
    return call;
  }
  if (type == "application/x-zarvo-parts") {
    if (body.size() < 4) {
      error = kMalformedCallText;
      return std::nullopt;
    }
    std::uint32_t json_len = body[0] | (body[1] << 8) | (body[2] << 16) | (static_cast<std::uint32_t>(body[3]) << 24);
    // The size is known to be at least 4 here, so the subtraction cannot wrap.
    if (json_len > body.size() - 4) {
      error = kMalformedCallText;
      return std::nullopt;
    }
    auto it = call.headers.find("x-zarvo-parts");
    std::vector<std::size_t> lengths;
    if (it != call.headers.end() && !it->second.empty()) {
      gchar** parts = g_strsplit(it->second.c_str(), ",", -1);
      for (gchar** p = parts; *p; ++p) {
        gchar* end = nullptr;
        guint64 n = g_ascii_strtoull(*p, &end, 10);
        // Refuses an empty entry and trailing text: "12,,5" and "12x" both fail.
        if (end == *p || *end != '\0') {
          g_strfreev(parts);
          error = kMalformedCallText;
          return std::nullopt;
        }
        lengths.push_back(static_cast<std::size_t>(n));
      }
      g_strfreev(parts);
    }
    std::size_t total = 4 + json_len;
    for (std::size_t n : lengths) {
      // Comparing with what is left, instead of adding first, keeps a huge length from wrapping
      // the sum. A head of 100 bytes and the lengths 12 and 4096 run the total through 104, 116
      // and 4212, and the body must hold exactly 4212.
      if (n > body.size() - total) {
        error = kMalformedCallText;
        return std::nullopt;
      }
      total += n;
    }
    if (total != body.size()) {
      error = kMalformedCallText;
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
        // Shifts the last part to the front of the same buffer. It has to come after the earlier
        // parts were copied, since it overwrites them.
        body.erase(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(pos));
        body.resize(n);
        call.blobs.push_back(std::move(body));
      }
      pos += n;
    }
    // From here on the body is the JSON head alone, as in a plain JSON call.
    body = std::move(head);
  }
  // application/json, or the JSON head of a parts body. A text that cannot be read is answered as
  // the command's argument failure.
  call.args = body.empty() ? Json::object()
                           : parse_arguments(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), call);
  return call;
}

}  // namespace

std::optional<CommandCall> decode_call(std::string name, std::string window, const std::string& content_type,
                                       const std::map<std::string, std::string>& headers, Bytes body,
                                       std::string& error) {
  try {
    return decode_request(std::move(name), std::move(window), content_type, headers, std::move(body), error);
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

EncodedAnswer encode_answer(CommandResult result) { return encode_prepared(prepare_answer(std::move(result), false)); }

EncodedAnswer encode_prepared(PreparedAnswer answer) {
  EncodedAnswer a;
  a.kind = answer.kind;
  if (answer.kind == "bytes" || answer.kind == "json-bytes") {
    a.content_type = "application/octet-stream";
    a.body = std::move(answer.bytes);
  } else {
    a.content_type = "application/json";
    a.body.assign(answer.text.begin(), answer.text.end());
  }
  return a;
}

}  // namespace zarvo::platform
