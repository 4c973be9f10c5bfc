/*
 * Performs one blocking HTTPS GET with libcurl and streams the response into the caller's sink.
 * https_get sets up a fresh handle, and libcurl then calls on_body for each chunk, with a Transfer
 * on the stack linking the two. Transfer records whether the sink has seen the response and
 * whether it refused, which decides the outcome afterwards.
 */
#include "src/platform/https_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace zarvo::platform {

namespace {

struct Transfer {
  CURL* curl = nullptr;
  HttpsSink* sink = nullptr;
  bool responded = false;
  bool stopped = false;

  // Reports status and length to the sink. libcurl gives -1 for an unknown length, which is passed
  // on as nullopt; a real length of 0 stays 0.
  bool respond() {
    responded = true;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    std::optional<std::uint64_t> announced;
    if (length >= 0) announced = static_cast<std::uint64_t>(length);
    if (!sink->on_response(status, announced)) stopped = true;
    return !stopped;
  }
};

// The first chunk triggers respond(), so the sink sees the status before the data. Returning fewer
// bytes than were offered makes libcurl abort the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (!t->responded && !t->respond()) return 0;
  if (bytes > 0 && !t->sink->on_data(reinterpret_cast<const std::uint8_t*>(data), bytes)) {
    t->stopped = true;
    return 0;
  }
  return bytes;
}

// call_once keeps concurrent first requests from initialising libcurl twice.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpsOutcome https_get(const std::string& url, const HttpsOptions& options, HttpsSink& sink) {
  global_init();
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return HttpsOutcome::TransportError;
  Transfer transfer{curl.get(), &sink};
  CURL* c = curl.get();
  // The && chain stops at the first option that is refused, and no request is sent unless all were
  // accepted.
  bool ok = curl_easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_MAXREDIRS, options.max_redirects) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count())) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
  if (ok && options.connect_timeout) {
    ok = curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout->count())) ==
         CURLE_OK;
  }
  if (ok && options.trust_file) {
    // Only the named file: no folder of roots beside it.
    ok = curl_easy_setopt(c, CURLOPT_CAINFO, options.trust_file->c_str()) == CURLE_OK &&
         curl_easy_setopt(c, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  }
  if (!ok) return HttpsOutcome::TransportError;

  const CURLcode result = curl_easy_perform(c);
  // Tested before the result code, because a refusal by the sink also surfaces as a libcurl write
  // error.
  if (transfer.stopped) return HttpsOutcome::StoppedBySink;
  if (result != CURLE_OK) return HttpsOutcome::TransportError;
  // With an empty body on_body may never run, so the sink gets its response here.
  if (!transfer.responded && !transfer.respond()) return HttpsOutcome::StoppedBySink;
  return HttpsOutcome::Complete;
}

}  // namespace zarvo::platform
