// The peers of the network tests (share_peers.py): PHP's built-in server with the test router
// behind stunnel4 and a test CA, started once for the test program (this file registers them
// with GoogleTest) and stopped at its end; and a small HTTPS client of the tests' own that trusts
// the test CA.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace zarvo::share::test {

namespace peers {

// Ports by name: "https" (the script host), "plain" (the same host without TLS), "limited" (a
// host whose files cannot grow past 3000 bytes), "rogue" (an untrusted certificate),
// "other_name" (a certificate for another host name), "silent" (never answers).
int port(const std::string& name);
// "https://localhost:PORT/SITE/FILE" on the named TLS port (or http:// for "plain").
std::string url(const std::string& site, const std::string& file = "zarvo-zip-share.php",
                const std::string& port_name = "https");
// The folder of a site (its web root is "www" inside) and where its scripts go.
std::filesystem::path site_dir(const std::string& site);
std::filesystem::path scripts_dir(const std::string& site);

// The requests the script host received (through either front), each {"site", "method", "uri",
// "headers": [[name, value], ...]}, from a mark on.
std::size_t request_mark();
std::vector<nlohmann::json> requests_since(std::size_t mark);

// The test CA's certificate, which the program trusts through its test seam.
std::filesystem::path ca_file();

}  // namespace peers

struct Fetched {
  long status = 0;  // 0 when no reply arrived
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The value of the last header of that name (any letter case); empty when absent.
  std::string header(const std::string& name) const;
};

struct Request {
  std::string url;
  std::string method = "GET";
  std::vector<std::string> headers;  // "Name: value"; "Name;" sends an empty value
  std::optional<std::string> body;
};

Fetched fetch(const Request& request);

}  // namespace zarvo::share::test
