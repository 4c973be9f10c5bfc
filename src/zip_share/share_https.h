// The HTTPS client of the share links (libcurl): HTTPS only, the server's certificate and host
// name always verified, no redirect followed (a 3xx reply reaches the caller), 120 seconds for a
// whole request including the reply body, and no header line that holds a control character.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/lib/command.h"

namespace zarvo::share {

inline constexpr const char* kHttpsUnavailable = "Unable to start the HTTPS connection.";

struct HeaderField {
  std::string name;
  std::string value;
};

struct HttpReply {
  long status = 0;
  std::string body;
  bool body_complete = true;  // false when the connection failed after the reply head
};

class ShareHttpClient {
 public:
  // A new client for one request. Throws ShareError(kHttpsUnavailable) when it cannot be made.
  static ShareHttpClient build();
  ~ShareHttpClient();
  ShareHttpClient(ShareHttpClient&& other) noexcept;
  ShareHttpClient(const ShareHttpClient&) = delete;
  ShareHttpClient& operator=(const ShareHttpClient&) = delete;
  ShareHttpClient& operator=(ShareHttpClient&&) = delete;

  // Sends GET (no body) or POST (the body) with the header fields in order; an empty value is
  // sent as an empty header. Answers nullopt when the request could not be sent or no reply head
  // arrived (connection, TLS, time-out), and also, without sending anything, when a header name
  // or value holds a control character.
  std::optional<HttpReply> get(const std::string& url, const std::vector<HeaderField>& headers);
  std::optional<HttpReply> post(const std::string& url, const std::vector<HeaderField>& headers, const Bytes& body);

 private:
  explicit ShareHttpClient(void* handle) : handle_(handle) {}
  std::optional<HttpReply> perform(const std::string& url, const std::vector<HeaderField>& headers,
                                   const Bytes* body);
  void* handle_;
};

// Test seam for loopback test servers: while set, the only trusted root is the certificate of
// this PEM file (verification itself never changes), and requests may be given a shorter time
// limit. The shipped program never calls it.
struct ShareHttpsTestSettings {
  std::filesystem::path ca_file;
  std::optional<std::chrono::milliseconds> time_limit;
};
void set_share_https_test_settings(std::optional<ShareHttpsTestSettings> settings);

}  // namespace zarvo::share
