// One TCP connection to a mail server, optionally wrapped in TLS, used by the SMTP and IMAP
// clients. Every wait for the peer is bounded; a peer that goes away never raises SIGPIPE.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <openssl/ssl.h>

#include "mail/tls_context.h"

namespace zarvo::mail {

enum class NetStage {
  Resolve,       // the resolver failed
  Connect,       // no address accepted a connection in time
  TlsInit,       // the TLS client could not be created
  TlsHandshake,  // handshake or certificate verification failed
  Io,            // reading or writing failed, or timed out
};

struct NetError : std::runtime_error {
  NetStage stage;
  NetError(NetStage s, const std::string& what) : std::runtime_error(what), stage(s) {}
};

struct StreamLimits {
  std::size_t max_addresses = 3;
  std::chrono::milliseconds connect_timeout{8000};
  std::chrono::milliseconds io_timeout{8000};  // longest single wait for the peer
};

class MailStream {
 public:
  using Clock = std::chrono::steady_clock;

  // Resolves host and port with the system resolver and connects to the first of at most
  // limits.max_addresses addresses that accepts. Throws NetError (Resolve or Connect).
  static std::unique_ptr<MailStream> connect(const std::string& host, std::uint16_t port,
                                             const StreamLimits& limits);
  ~MailStream();
  MailStream(const MailStream&) = delete;
  MailStream& operator=(const MailStream&) = delete;

  // Runs the TLS handshake with `server_name` as the name sent and verified (an IP address is
  // verified against the certificate's addresses). Throws NetError (TlsInit or TlsHandshake).
  void start_tls(const TlsContext& context, const std::string& server_name);

  // An extra bound for the waits of the current exchange; nullopt removes it.
  void set_deadline(std::optional<Clock::time_point> deadline) { deadline_ = deadline; }

  // Some bytes, or 0 at the end of the stream. Throws NetError(Io) on a failure or time-out.
  std::size_t read_some(std::uint8_t* buffer, std::size_t size);
  // Throws NetError(Io) on a failure or time-out.
  void write_all(std::string_view data);

  // Closes without any goodbye: no TLS close alert. Also done by the destructor.
  void close();

  // Used by the socket layer under TLS.
  long raw_recv(std::uint8_t* buffer, std::size_t size);
  long raw_send(const std::uint8_t* buffer, std::size_t size);
  bool at_end() const { return eof_; }

 private:
  MailStream(int fd, std::chrono::milliseconds io_timeout) : fd_(fd), io_timeout_(io_timeout) {}
  bool wait_ready(short events);

  int fd_ = -1;
  std::chrono::milliseconds io_timeout_;
  std::optional<Clock::time_point> deadline_;
  TlsContext context_;
  SSL* ssl_ = nullptr;
  bool timed_out_ = false;
  bool eof_ = false;
  int last_errno_ = 0;
};

}  // namespace zarvo::mail
