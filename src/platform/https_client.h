// The HTTPS client of the update and component downloads (libcurl): GET only, HTTPS only (redirect
// targets included), no request headers of the program's own, the body streamed to a sink chunk by
// chunk. Certificates are checked against the system's public roots; only a test build may name
// another trust file, through the options object, never through the environment.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zarvo::platform {

struct HttpsOptions {
  std::chrono::milliseconds total_timeout{25'000};             // request and whole body
  std::optional<std::chrono::milliseconds> connect_timeout;    // none: the client's default
  long max_redirects = 5;
  // Test seam: trust only the certificates in this file instead of the system's roots.
  std::optional<std::filesystem::path> trust_file;
};

// Receives one response. on_response runs once, before the first body byte (also for an empty
// body), with the final status after redirects and the announced body length when there is one.
// Either call answers false to stop the transfer at once.
class HttpsSink {
 public:
  virtual ~HttpsSink() = default;
  virtual bool on_response(long status, std::optional<std::uint64_t> content_length) = 0;
  virtual bool on_data(const std::uint8_t* data, std::size_t size) = 0;
};

enum class HttpsOutcome {
  Complete,        // the whole body arrived
  StoppedBySink,   // a sink call answered false
  TransportError,  // no connection, TLS failure, refused scheme, too many redirects, time-out,
                   // a body cut short, or a client that could not be built
};

HttpsOutcome https_get(const std::string& url, const HttpsOptions& options, HttpsSink& sink);

}  // namespace zarvo::platform
