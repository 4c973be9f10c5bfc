/*
 * Serves scripted HTTPS answers on loopback from background threads. The acceptor takes
 * connections and gives each one a thread, which does the handshake, reads one request, notes it,
 * looks up the reply for its path, writes it out in pieces and then notes how the answer ended.
 * Routes, requests, answers, the release flag and the connection threads are shared under one
 * mutex, and one condition variable wakes bodies held back, pauses and tests waiting for an
 * answer. Routes may be set while the server runs; a reply is copied when its request arrives.
 */
#include "tests/updates/support/https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <stdexcept>

namespace zarvo::testing {

namespace {

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

HttpsServer::HttpsServer(const std::string& cert, const std::string& key) {
  tls_ = SSL_CTX_new(TLS_server_method());
  if (tls_ == nullptr || SSL_CTX_use_certificate_chain_file(tls_, cert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(tls_, key.c_str(), SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error("test server TLS set-up");
  }
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname() reads back below, so servers of
  // several tests do not collide.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 64) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("test server socket");
  }
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

// The acceptor is joined first, so no connection thread can be added after the list is taken. The
// socket and the TLS context go last, when no thread uses them.
HttpsServer::~HttpsServer() {
  stop_ = true;
  wake_.notify_all();
  acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken out under the lock but joined without it, since serve() needs the mutex to finish.
    connections.swap(connections_);
  }
  for (auto& t : connections) t.join();
  ::close(listen_fd_);
  SSL_CTX_free(tls_);
}

void HttpsServer::route(const std::string& path, Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path] = std::move(reply);
}

std::string HttpsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<ReceivedRequest> HttpsServer::requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::size_t HttpsServer::count(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t n = 0;
  for (const auto& r : requests_) n += r.path == path;
  return n;
}

void HttpsServer::release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
  }
  wake_.notify_all();
}

void HttpsServer::accept_loop() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The wait ends after 50 ms at the latest, so that the loop sees the stop flag even when no
    // client comes.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

// Writes `data` in pieces and answers false when the connection must be broken off: a failed
// write, the server stopping or the drop limit. Only body bytes count towards the limit. With
// pieces of 4 and a drop after 10, a body of 16 goes out as 4, 4 and 2, and then the answer is
// false.
bool HttpsServer::paused_write(SSL* ssl, const std::string& data, const Reply& reply, std::size_t& sent_body,
                               bool body) {
  std::size_t at = 0;
  while (at < data.size()) {
    std::size_t n = std::min(reply.piece, data.size() - at);
    if (body && reply.drop_after) {
      if (sent_body >= *reply.drop_after) return false;
      n = std::min(n, *reply.drop_after - sent_body);
    }
    if (SSL_write(ssl, data.data() + at, static_cast<int>(n)) <= 0) return false;
    at += n;
    if (body) sent_body += n;
    if (body && reply.pause.count() > 0 && at < data.size()) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (wake_.wait_for(lock, reply.pause, [this] { return stop_.load(); })) return false;
    }
  }
  // A body that ends exactly at the limit counts as dropped too, so a chunked one gets no closing
  // chunk.
  return !(body && reply.drop_after && sent_body >= *reply.drop_after);
}

void HttpsServer::serve(int fd) {
  SSL* ssl = SSL_new(tls_);
  SSL_set_fd(ssl, fd);
  // A silent client holds a read for at most 5 seconds, so it cannot keep the destructor's join
  // waiting for ever.
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  // A failed handshake, as when the client refuses the certificate, leaves no trace in the
  // requests or the answers.
  if (SSL_accept(ssl) != 1) {
    SSL_free(ssl);
    ::close(fd);
    return;
  }
  std::string head;
  char buf[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65'536) {
    const int n = SSL_read(ssl, buf, sizeof buf);
    if (n <= 0) break;
    head.append(buf, static_cast<std::size_t>(n));
  }
  ReceivedRequest request;
  std::istringstream lines(head);
  std::string line;
  std::getline(lines, line);
  std::istringstream first(line);
  first >> request.method >> request.path;
  while (std::getline(lines, line) && line != "\r") {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
    request.headers[name] = value;
  }
  Reply reply;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    auto it = routes_.find(request.path);
    if (it != routes_.end()) {
      reply = it->second;
    } else {
      reply.status = 404;
      reply.body = "not found";
    }
  }
  std::string headers = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
  if (reply.location) headers += "Location: " + *reply.location + "\r\n";
  // With close framing neither header goes out, and the end of the connection ends the body.
  if (reply.framing == Reply::Framing::Length) {
    headers += "Content-Length: " + std::to_string(reply.announced_length.value_or(reply.body.size())) + "\r\n";
  } else if (reply.framing == Reply::Framing::Chunked) {
    headers += "Transfer-Encoding: chunked\r\n";
  }
  headers += "Connection: close\r\n\r\n";
  std::size_t sent = 0;
  bool complete = paused_write(ssl, headers, reply, sent, false);
  // The headers are already out at this point. Release and the end of the time both let the body
  // go; only stopping breaks it off.
  if (complete && reply.hold.count() > 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, reply.hold, [this] { return released_ || stop_.load(); });
    complete = !stop_.load();
  }
  if (complete && reply.framing == Reply::Framing::Chunked) {
    // Each piece becomes a chunk with its size in hex: 20,000 bytes in pieces of 16,384 give
    // chunks of size 4000 and e20.
    for (std::size_t at = 0; complete && at < reply.body.size(); at += reply.piece) {
      const std::string piece = reply.body.substr(at, reply.piece);
      std::ostringstream size;
      size << std::hex << piece.size() << "\r\n";
      complete = paused_write(ssl, size.str(), reply, sent, false) && paused_write(ssl, piece, reply, sent, true) &&
                 paused_write(ssl, "\r\n", reply, sent, false);
      if (complete && reply.pause.count() > 0 && at + reply.piece < reply.body.size()) {
        std::unique_lock<std::mutex> lock(mutex_);
        complete = !wake_.wait_for(lock, reply.pause, [this] { return stop_.load(); });
      }
    }
    if (complete) complete = paused_write(ssl, "0\r\n\r\n", reply, sent, false);
  } else if (complete) {
    complete = paused_write(ssl, reply.body, reply, sent, true);
  }
  // A dropped connection ends without the TLS close notice, as a broken connection would.
  if (complete) SSL_shutdown(ssl);
  SSL_free(ssl);
  ::close(fd);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    answered_.push_back(ServedAnswer{request.path, sent, complete});
  }
  wake_.notify_all();
}

std::optional<ServedAnswer> HttpsServer::wait_answered(const std::string& path, std::chrono::seconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Looks from the oldest answer on, so a path asked for twice gives the first answer, and one
  // that ended before the call is found at once.
  const auto found = [&] {
    return std::find_if(answered_.begin(), answered_.end(), [&](const ServedAnswer& a) { return a.path == path; });
  };
  if (!wake_.wait_for(lock, limit, [&] { return found() != answered_.end(); })) return std::nullopt;
  return *found();
}

}  // namespace zarvo::testing
