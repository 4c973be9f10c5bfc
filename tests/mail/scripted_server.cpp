/*
 * Plays the server side of a mail dialogue on one background thread. The constructor binds the
 * port before it starts run, so a client can connect as soon as the object exists. run serves one
 * connection after another: it wraps the socket, makes the TLS handshake first if the server was
 * set up for it, and gives the connection to the test's script. Lines read by a script go to a log
 * shared by the connections, which the test thread copies through lines under the same mutex.
 */
#include "tests/mail/scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/mail/mail_peers_env.h"

namespace zarvo::mail::test {

// SSL_free leaves the socket open, because SSL_set_fd does not hand over ownership.
ScriptedConnection::~ScriptedConnection() {
  if (ssl_) SSL_free(ssl_);
  ::close(fd_);
}

bool ScriptedConnection::start_tls() {
  ssl_ = SSL_new(tls_);
  SSL_set_fd(ssl_, fd_);
  return SSL_accept(ssl_) == 1;
}

// A single call may take only part of the bytes. A failed write ends the loop quietly.
void ScriptedConnection::send(std::string_view bytes) {
  std::size_t off = 0;
  while (off < bytes.size()) {
    const long n = ssl_ ? SSL_write(ssl_, bytes.data() + off, static_cast<int>(bytes.size() - off))
                        : ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return;
    off += static_cast<std::size_t>(n);
  }
}

long ScriptedConnection::read_some(char* buf, std::size_t n) {
  if (ssl_) return SSL_read(ssl_, buf, static_cast<int>(n));
  return ::recv(fd_, buf, n, 0);
}

// A read may bring several lines or half of one: from "A\r\nB" this returns "A\r\n" and keeps "B"
// for the next call. An unfinished last line is not returned.
std::string ScriptedConnection::read_line() {
  for (;;) {
    const std::size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl + 1);
      buffer_.erase(0, nl + 1);
      std::lock_guard<std::mutex> lk(log_mutex_);
      log_.push_back(line);
      return line;
    }
    char buf[4096];
    const long n = read_some(buf, sizeof buf);
    if (n <= 0) return "";
    buffer_.append(buf, static_cast<std::size_t>(n));
  }
}

// The result is shorter than n if the stream ends or times out first. These bytes are not logged.
std::string ScriptedConnection::read_exact(std::size_t n) {
  while (buffer_.size() < n) {
    char buf[65536];
    const long got = read_some(buf, sizeof buf);
    if (got <= 0) break;
    buffer_.append(buf, static_cast<std::size_t>(got));
  }
  std::string out = buffer_.substr(0, n);
  buffer_.erase(0, out.size());
  return out;
}

ScriptedServer::ScriptedServer(std::uint16_t port, const std::string& cert, bool implicit_tls, Script script)
    : implicit_tls_(implicit_tls), script_(std::move(script)) {
  tls_ = SSL_CTX_new(TLS_server_method());
  const std::string crt = (pki_dir() / (cert + ".crt")).string();
  const std::string key = (pki_dir() / (cert + ".key")).string();
  if (!tls_ || SSL_CTX_use_certificate_file(tls_, crt.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(tls_, key.c_str(), SSL_FILETYPE_PEM) != 1)
    throw std::runtime_error("scripted server: no certificate");

  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  // Lets the next test bind the same port while old connections are still in TIME_WAIT.
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 8) != 0)
    throw std::runtime_error("scripted server: cannot listen on " + std::to_string(port));
  thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer() {
  // run sees the flag after its 50 ms poll or when the current script ends. The socket and the TLS
  // context are released after the join because the thread uses both.
  stop_ = true;
  thread_.join();
  ::close(listen_fd_);
  SSL_CTX_free(tls_);
}

std::vector<std::string> ScriptedServer::lines() {
  std::lock_guard<std::mutex> lk(log_mutex_);
  return log_;
}

void ScriptedServer::run() {
  // Only this thread blocks SIGPIPE: the client under test runs with the default disposition, so
  // a client write that raised it would end the test program.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    timeval tv{10, 0};  // a script never waits for ever
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // Counted before the handshake, so a client that refuses the certificate counts too.
    ++connections_;
    ScriptedConnection c(fd, tls_, log_, log_mutex_);
    if (implicit_tls_ && !c.start_tls()) continue;
    // An exception that left the thread function would end the whole test program.
    try {
      script_(c);
    } catch (...) {
    }
  }
}

}  // namespace zarvo::mail::test
