// A mail server of a single test on loopback: it accepts connections one at a time and runs the
// test's script on each, over TLS from the first byte or in plain text (with STARTTLS on demand).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <openssl/ssl.h>

namespace zarvo::mail::test {

class ScriptedConnection {
 public:
  ScriptedConnection(int fd, SSL_CTX* tls, std::vector<std::string>& log, std::mutex& log_mutex)
      : fd_(fd), tls_(tls), log_(log), log_mutex_(log_mutex) {}
  ~ScriptedConnection();

  bool start_tls();  // server side of the handshake
  void send(std::string_view bytes);
  // One line with its line end, "" at the end of the stream; recorded in the server's log.
  std::string read_line();
  std::string read_exact(std::size_t n);

 private:
  long read_some(char* buf, std::size_t n);
  int fd_;
  SSL_CTX* tls_;
  SSL* ssl_ = nullptr;
  std::string buffer_;
  std::vector<std::string>& log_;
  std::mutex& log_mutex_;
};

class ScriptedServer {
 public:
  using Script = std::function<void(ScriptedConnection&)>;
  // cert: "server", "other-name" or "rogue-server" of the test PKI.
  ScriptedServer(std::uint16_t port, const std::string& cert, bool implicit_tls, Script script);
  ~ScriptedServer();

  std::vector<std::string> lines();  // every line the clients sent, in order
  int connections() const { return connections_; }

 private:
  void run();
  int listen_fd_ = -1;
  SSL_CTX* tls_ = nullptr;
  bool implicit_tls_;
  Script script_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::mutex log_mutex_;
  std::vector<std::string> log_;
  std::thread thread_;
};

}  // namespace zarvo::mail::test
