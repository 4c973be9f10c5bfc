// An HTTPS server of one test on loopback with scripted routes: bodies with an exact length,
// chunked or ended by closing, redirects, slow bodies (a pause between pieces), bodies held back
// until the test lets them go and connections dropped part-way. It records every request it
// receives.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <openssl/ssl.h>

namespace zarvo::testing {

struct Reply {
  enum class Framing { Length, Chunked, Close };
  int status = 200;
  std::string body{};
  Framing framing = Framing::Length;
  std::optional<std::string> location{};         // a redirect target
  std::size_t piece = 16'384;                    // bytes written at a time (and per chunk)
  std::chrono::milliseconds pause{0};            // between pieces
  std::chrono::milliseconds hold{0};             // before the body: until release(), at most this long
  std::optional<std::size_t> drop_after{};       // close without ending the body after these bytes
  std::optional<std::uint64_t> announced_length{};  // Content-Length to announce instead of the body's
};

struct ReceivedRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
};

// How the server's answer to one request ended.
struct ServedAnswer {
  std::string path;
  std::size_t body_bytes = 0;  // body bytes the client took before the answer ended
  bool complete = false;       // the whole answer went out
};

class HttpsServer {
 public:
  HttpsServer(const std::string& cert, const std::string& key);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // Answers requests for `path` (exact, query included) with `reply`; other paths get 404.
  void route(const std::string& path, Reply reply);
  // "https://127.0.0.1:<port><path>".
  std::string url(const std::string& path) const;
  std::uint16_t port() const { return port_; }

  std::vector<ReceivedRequest> requests();
  std::size_t count(const std::string& path);
  // Lets the bodies held back go on, and those of later requests too.
  void release();
  // Waits until the answer to a request for `path` has ended (sent whole, or broken off because the
  // client went away) and tells how; nothing when none ended within `limit`.
  std::optional<ServedAnswer> wait_answered(const std::string& path, std::chrono::seconds limit);

 private:
  void accept_loop();
  void serve(int fd);
  bool paused_write(SSL* ssl, const std::string& data, const Reply& reply, std::size_t& sent_body,
                    bool body);

  SSL_CTX* tls_ = nullptr;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  bool released_ = false;  // guarded by mutex_
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::string, Reply> routes_;
  std::vector<ReceivedRequest> requests_;
  std::vector<ServedAnswer> answered_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace zarvo::testing
