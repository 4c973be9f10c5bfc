/*
 * Starts a Python process that serves the test sites, keeps it for the whole test run, and gives
 * tests an HTTP client and a view of the requests logged. SetUp creates a temporary root, spawns
 * the process and waits for a line with its ports; the paths and URLs handed to tests are built
 * from that root and those ports, so they hold only until TearDown. fetch makes one blocking
 * request per call and trusts the CA certificate under the same root.
 */
#include "tests/zip_share/share_peers_env.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "src/zip_share/share_https.h"
#include "tests/zip_share/share_test_support.h"

extern char** environ;

namespace zarvo::share::test {

namespace {

fs::path g_root;
nlohmann::json g_ports;

class SharePeers : public ::testing::Environment {
 public:
  void SetUp() override {
    g_root = make_temp_dir("zarvo-share-peers-");
    start();
    // The program trusts the test CA through its test seam; verification stays on.
    set_share_https_test_settings(ShareHttpsTestSettings{peers::ca_file(), std::nullopt});
  }

  void TearDown() override {
    set_share_https_test_settings(std::nullopt);
    if (stdin_fd_ >= 0) ::close(stdin_fd_);  // the peers stop when their input ends
    if (pid_ > 0) {
      int status = 0;
      // Up to 100 tries 0.1 s apart give the process about 10 seconds to end by itself. A pid_ of
      // -1 marks it as reaped; otherwise it is killed and then waited for, so no zombie is left.
      for (int i = 0; i < 100 && pid_ > 0; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
        else usleep(100000);
      }
      if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
    }
    // The script runs without a single PHP error, warning or notice on the hosts that record them.
    std::ifstream errors(g_root / "php-errors.log");
    // The log is read after the process has ended and before the folder is removed. A log that
    // does not exist gives no lines and so no failure.
    for (std::string line; std::getline(errors, line);) ADD_FAILURE() << "PHP reported: " << line;
    std::error_code ec;
    fs::remove_all(g_root, ec);
  }

 private:
  void start() {
    int in[2];
    int out[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copies that dup2 makes on 0
    // and 1 stay open. If the child inherited the write end of its own input, it would never see
    // that input end.
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string log = (g_root / "peers.log").string();
    // Errors go to a file, which leaves standard output for the ready line and lets the failure
    // messages below quote them.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string script = std::string(SHARE_TEST_DIR) + "/share_peers.py";
    const std::string router = std::string(SHARE_TEST_DIR) + "/router.php";
    const std::string root = g_root.string();
    const char* argv[] = {"/usr/bin/python3", script.c_str(), root.c_str(), SHARE_TEST_PKI_SCRIPT, router.c_str(), nullptr};
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // Kept open for the whole run and stored before the check, so that TearDown closes it even
    // after a failed spawn.
    stdin_fd_ = in[1];
    ASSERT_EQ(rc, 0) << "cannot start the share peers";

    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The line may come in pieces, so reading goes on until a newline. One deadline covers all
    // passes, and output without a newline does not extend it.
    while (seen.find('\n') == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      ASSERT_GT(left, 0) << "the share peers did not start: " << seen << peers_log();
      pollfd p{out[0], POLLIN, 0};
      // A timeout or an interrupted poll returns to the top, where the time left decides.
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[512];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      // A read of 0 means the child closed its output. It shows up only because this process has
      // closed its own copy of the write end.
      ASSERT_GT(n, 0) << "the share peers ended: " << seen << peers_log();
      seen.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    // For "READY {"https":8443}" the parser gets the text after the first 6 characters; the
    // newline at the end is plain whitespace to JSON.
    ASSERT_EQ(seen.rfind("READY ", 0), 0u) << seen << peers_log();
    g_ports = nlohmann::json::parse(seen.substr(6));
  }

  // Used while a failure message is being built, so an unreadable log gives empty text instead of
  // an exception.
  static std::string peers_log() {
    try {
      return "\n" + read_file(g_root / "peers.log");
    } catch (...) {
      return "";
    }
  }

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
};

// libcurl may deliver one body in many calls, hence the append. Returning any other count than it
// passed would abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

size_t collect_header(char* data, size_t size, size_t count, void* user) {
  auto* fetched = static_cast<Fetched*>(user);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // An interim or redirect reply has its own head; clearing here leaves only the headers of the
  // last one. The status line itself normally has no colon and is not stored.
  if (line.rfind("HTTP/", 0) == 0) fetched->headers.clear();  // a new reply head
  const std::size_t colon = line.find(':');
  if (colon != std::string::npos) {
    std::size_t value = colon + 1;
    while (value < line.size() && line[value] == ' ') ++value;
    fetched->headers.emplace_back(line.substr(0, colon), line.substr(value));
  }
  return size * count;
}

// Runs before main, so linking this file is enough to register the environment. GoogleTest takes
// ownership and deletes it.
[[maybe_unused]] const bool kInstalled = (::testing::AddGlobalTestEnvironment(new SharePeers), true);

}  // namespace

namespace peers {

int port(const std::string& name) { return g_ports.at(name).get<int>(); }

std::string url(const std::string& site, const std::string& file, const std::string& port_name) {
  const std::string scheme = port_name == "plain" ? "http://127.0.0.1:" : "https://localhost:";
  return scheme + std::to_string(port(port_name)) + "/" + site + "/" + file;
}

fs::path site_dir(const std::string& site) { return g_root / "sites" / site; }
fs::path scripts_dir(const std::string& site) { return site_dir(site) / "www"; }

static std::vector<nlohmann::json> all_requests() {
  std::vector<nlohmann::json> out;
  std::ifstream in(g_root / "requests.log");
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  return out;
}

// Take the mark before an action and pass it to requests_since: with 3 requests logged before and
// 5 after, it returns the last 2. The log is read anew on each call.
std::size_t request_mark() { return all_requests().size(); }

std::vector<nlohmann::json> requests_since(std::size_t mark) {
  std::vector<nlohmann::json> all = all_requests();
  return std::vector<nlohmann::json>(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
}

fs::path ca_file() { return g_root / "pki" / "ca.crt"; }

}  // namespace peers

// Names match in any letter case. The last of several equal headers wins, and a missing one looks
// the same as an empty one.
std::string Fetched::header(const std::string& name) const {
  std::string found;
  for (const auto& [n, v] : headers)
    if (strcasecmp(n.c_str(), name.c_str()) == 0) found = v;
  return found;
}

Fetched fetch(const Request& request) {
  Fetched fetched;
  CURL* curl = curl_easy_init();
  if (!curl) return fetched;
  curl_slist* headers = nullptr;
  for (const std::string& h : request.headers) headers = curl_slist_append(headers, h.c_str());
  // Stops libcurl from sending "Expect: 100-continue", so a large body goes out without waiting
  // for an interim reply.
  headers = curl_slist_append(headers, "Expect:");
  const std::string ca = peers::ca_file().string();
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fetched.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &fetched);
  // Setting the fields turns the request into a POST, even with an empty body. The explicit size
  // keeps zero bytes in the data, and libcurl only borrows the pointer, so the body must outlive
  // the transfer.
  if (request.body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
  }
  if (request.method != "GET" && request.method != "POST")
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  // The status is filled in only after a complete transfer; a failed one can still leave part of a
  // body.
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &fetched.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return fetched;
}

}  // namespace zarvo::share::test
