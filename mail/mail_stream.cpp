/*
 * Connects to a mail host, can switch the connection to TLS, and moves bytes with every socket
 * wait bounded. connect gives a plain stream; after start_tls succeeds, read_some and write_all go
 * through OpenSSL, which comes back to raw_recv and raw_send by way of the BIO. Both paths thus
 * share the non-blocking socket and wait_ready. The low-level calls only return -1 and leave the
 * cause in timed_out_, last_errno_ or eof_, from which the upper calls form a NetError.
 */
#include "mail/mail_stream.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

namespace zarvo::mail {

namespace {

// Under TLS the socket is reached through this small BIO instead of OpenSSL's socket BIO: it sends
// with MSG_NOSIGNAL, so a peer that has gone away gives an error instead of SIGPIPE (the process's
// signal disposition is left alone), and it bounds every wait with the stream's time-outs.
int bio_write(BIO* bio, const char* data, int len) {
  // The retry flags are cleared and never set: raw_send has already done the waiting, so OpenSSL
  // must take -1 as final and not as a request to call again.
  BIO_clear_retry_flags(bio);
  auto* stream = static_cast<MailStream*>(BIO_get_data(bio));
  const long n = stream->raw_send(reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(len));
  return n < 0 ? -1 : static_cast<int>(n);
}

int bio_read(BIO* bio, char* data, int len) {
  BIO_clear_retry_flags(bio);
  auto* stream = static_cast<MailStream*>(BIO_get_data(bio));
  const long n = stream->raw_recv(reinterpret_cast<std::uint8_t*>(data), static_cast<std::size_t>(len));
  return n < 0 ? -1 : static_cast<int>(n);
}

long bio_ctrl(BIO* bio, int cmd, long, void*) {
  switch (cmd) {
    // OpenSSL flushes during the handshake and needs a success answer; nothing is held back here
    // that would have to be written.
    case BIO_CTRL_FLUSH: return 1;
    case BIO_CTRL_EOF: return static_cast<MailStream*>(BIO_get_data(bio))->at_end() ? 1 : 0;
    default: return 0;
  }
}

int bio_create(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

BIO_METHOD* stream_bio_method() {
  // Built once on first use and shared by all streams; initialisation of a local static is
  // thread-safe. A failed creation stays null, which start_tls checks.
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "zarvo mail socket");
    if (m) {
      BIO_meth_set_write(m, bio_write);
      BIO_meth_set_read(m, bio_read);
      BIO_meth_set_ctrl(m, bio_ctrl);
      BIO_meth_set_create(m, bio_create);
    }
    return m;
  }();
  return method;
}

bool is_ip_literal(const std::string& host) {
  unsigned char buf[sizeof(struct in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

std::string openssl_error_text() {
  // This takes the oldest entry of the thread's error queue. The handshake, reads and writes clear
  // the queue first, so that an earlier failure is not reported as theirs.
  const unsigned long e = ERR_get_error();
  if (e == 0) return "TLS failure";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

int connect_one(const addrinfo* ai, std::chrono::milliseconds timeout) {
  const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd < 0) return -1;
  if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return fd;
  if (errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  // The deadline is fixed before the loop, so signals that interrupt poll cannot lengthen the
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLOUT, 0};
    const int rc = ::poll(&p, 1, static_cast<int>(left.count()));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) break;
    // A socket also becomes writable when the connection attempt fails; only SO_ERROR tells the
    // two apart.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) return fd;
    break;
  }
  ::close(fd);
  return -1;
}

}  // namespace

std::unique_ptr<MailStream> MailStream::connect(const std::string& host, std::uint16_t port,
                                                const StreamLimits& limits) {
  // c_str() would end at the NUL, and a different, shorter name would be looked up.
  if (host.find('\0') != std::string::npos) throw NetError(NetStage::Resolve, "invalid host name");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) throw NetError(NetStage::Resolve, gai_strerror(rc));
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, freeaddrinfo);

  std::size_t tried = 0;
  // The time-out applies to each address: with three addresses of 8 seconds each, connecting can
  // take up to 24 seconds.
  for (const addrinfo* ai = found; ai && tried < limits.max_addresses; ai = ai->ai_next, ++tried) {
    const int fd = connect_one(ai, limits.connect_timeout);
    if (fd >= 0) return std::unique_ptr<MailStream>(new MailStream(fd, limits.io_timeout));
  }
  throw NetError(NetStage::Connect, "no address accepted the connection");
}

MailStream::~MailStream() { close(); }

void MailStream::close() {
  // The SSL object goes first, because its BIO points back to this stream. Each member is reset
  // after release, so a repeated call, as from the destructor, does nothing.
  if (ssl_) {
    SSL_free(ssl_);  // also frees the BIO; no close_notify is sent
    ssl_ = nullptr;
  }
  context_.reset();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool MailStream::wait_ready(short events) {
  for (;;) {
    // The shorter limit wins: with 8000 ms per wait and 3000 ms left to the deadline, poll gets
    // 3000. An interrupted wait starts again with the full I/O time-out, while the deadline stays
    // put.
    auto wait = io_timeout_;
    if (deadline_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now());
      if (left < wait) wait = left;
    }
    if (wait.count() <= 0) {
      timed_out_ = true;
      return false;
    }
    pollfd p{fd_, events, 0};
    const int rc = ::poll(&p, 1, static_cast<int>(wait.count()));
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) {
      last_errno_ = errno;
      return false;
    }
    if (rc == 0) {
      timed_out_ = true;
      return false;
    }
    // Poll also returns for an error or hang-up; the caller's next recv or send then reports it.
    return true;
  }
}

long MailStream::raw_recv(std::uint8_t* buffer, std::size_t size) {
  if (fd_ < 0) return -1;
  for (;;) {
    // Reading is tried before waiting, so data already there costs no poll. The time-out limits
    // each silence, not the whole transfer.
    const ssize_t n = ::recv(fd_, buffer, size, 0);
    if (n > 0) return n;
    if (n == 0) {
      eof_ = true;
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!wait_ready(POLLIN)) return -1;
      continue;
    }
    last_errno_ = errno;
    return -1;
  }
}

long MailStream::raw_send(const std::uint8_t* buffer, std::size_t size) {
  if (fd_ < 0) return -1;
  for (;;) {
    const ssize_t n = ::send(fd_, buffer, size, MSG_NOSIGNAL);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!wait_ready(POLLOUT)) return -1;
      continue;
    }
    last_errno_ = errno;
    return -1;
  }
}

void MailStream::start_tls(const TlsContext& context, const std::string& server_name) {
  if (!context || fd_ < 0) throw NetError(NetStage::TlsInit, "no TLS context");
  SSL* ssl = SSL_new(context.get());
  if (!ssl) throw NetError(NetStage::TlsInit, openssl_error_text());
  BIO* bio = stream_bio_method() ? BIO_new(stream_bio_method()) : nullptr;
  if (!bio) {
    SSL_free(ssl);
    throw NetError(NetStage::TlsInit, "no TLS socket layer");
  }
  // The BIO keeps a bare pointer to this object, so the stream must stay at one address while TLS
  // is in use. SSL_set_bio hands the BIO to the SSL object, and from there SSL_free releases both.
  BIO_set_data(bio, this);
  SSL_set_bio(ssl, bio, bio);

  // The name is both sent (SNI, not for an address) and required in the certificate.
  bool named = false;
  if (server_name.find('\0') == std::string::npos) {
    if (is_ip_literal(server_name)) {
      named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), server_name.c_str()) == 1;
    } else {
      // A wildcard in the certificate must fill a whole label of the name.
      SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      named = SSL_set_tlsext_host_name(ssl, server_name.c_str()) == 1 && SSL_set1_host(ssl, server_name.c_str()) == 1;
    }
  }
  if (!named) {
    SSL_free(ssl);
    throw NetError(NetStage::TlsHandshake, "the server name cannot be verified");
  }

  ERR_clear_error();
  timed_out_ = false;
  const int rc = SSL_connect(ssl);
  // The verification result is tested besides the return code, so a bad certificate is refused
  // even under a context that lets the handshake finish. Its text comes first, as it says more
  // than a general TLS error.
  const long verify = SSL_get_verify_result(ssl);
  if (rc != 1 || verify != X509_V_OK) {
    std::string why = verify != X509_V_OK ? X509_verify_cert_error_string(verify)
                      : timed_out_        ? "timed out"
                                          : openssl_error_text();
    SSL_free(ssl);
    throw NetError(NetStage::TlsHandshake, why);
  }
  // The members are set only after full success; until then each failure path frees the local
  // object itself.
  ssl_ = ssl;
  context_ = context;
}

std::size_t MailStream::read_some(std::uint8_t* buffer, std::size_t size) {
  if (fd_ < 0) throw NetError(NetStage::Io, "connection closed");
  timed_out_ = false;
  if (!ssl_) {
    const long n = raw_recv(buffer, size);
    if (n < 0) throw NetError(NetStage::Io, timed_out_ ? "timed out" : std::strerror(last_errno_));
    return static_cast<std::size_t>(n);
  }
  const int want = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
  ERR_clear_error();
  const int n = SSL_read(ssl_, buffer, want);
  if (n > 0) return static_cast<std::size_t>(n);
  const int err = SSL_get_error(ssl_, n);
  // The peer closed TLS properly, which callers see as 0, the end of the stream.
  if (err == SSL_ERROR_ZERO_RETURN) return 0;
  // A time-out inside the BIO reaches OpenSSL as a plain -1, so the flag is checked before the
  // error is interpreted.
  if (timed_out_) throw NetError(NetStage::Io, "timed out");
  if (err == SSL_ERROR_SYSCALL && eof_) return 0;
  throw NetError(NetStage::Io, openssl_error_text());
}

void MailStream::write_all(std::string_view data) {
  if (fd_ < 0) throw NetError(NetStage::Io, "connection closed");
  timed_out_ = false;
  const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
  std::size_t left = data.size();
  while (left > 0) {
    if (!ssl_) {
      const long n = raw_send(p, left);
      if (n <= 0) throw NetError(NetStage::Io, timed_out_ ? "timed out" : std::strerror(last_errno_));
      p += n;
      left -= static_cast<std::size_t>(n);
      continue;
    }
    // SSL_write takes an int, so large data goes in pieces of at most 1 MiB: 2,500,000 bytes are
    // sent as 1,048,576 twice and then 402,848.
    const int chunk = left > (1u << 20) ? (1 << 20) : static_cast<int>(left);
    ERR_clear_error();
    const int n = SSL_write(ssl_, p, chunk);
    if (n <= 0) throw NetError(NetStage::Io, timed_out_ ? "timed out" : openssl_error_text());
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace zarvo::mail
