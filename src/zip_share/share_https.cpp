/*
 * Sends HTTPS requests through a libcurl easy handle that ShareHttpClient owns. build() makes the
 * handle and fixes the transport rules on it; get() and post() both lead to perform(), which
 * checks the headers, sets the options of the request and answers a reply or nullopt. The test
 * settings are shared by the whole process under a mutex and are read in build(), so a change does
 * not affect a client that already exists.
 */
#include "src/zip_share/share_https.h"

#include <curl/curl.h>

#include <mutex>

#include "src/zip_share/share_error.h"

namespace zarvo::share {

namespace {

constexpr long kTimeLimitMs = 120000;

std::mutex g_test_mutex;
std::optional<ShareHttpsTestSettings> g_test_settings;

std::optional<ShareHttpsTestSettings> test_settings() {
  std::lock_guard<std::mutex> lock(g_test_mutex);
  return g_test_settings;
}

// libcurl needs its global set-up before the first handle is used; call_once makes threads that
// arrive together wait until it is done.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl calls this once per piece of the body, without a terminating zero. Returning any other
// number than the bytes received would abort the transfer.
size_t collect_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

bool header_text_safe(const std::string& text) {
  for (char ch : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be -61 and count as below 0x20; the
    // cast keeps non-ASCII text allowed.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  bool add(const std::string& line) {
    // On failure curl_slist_append leaves the old list intact, so `list` is replaced only on
    // success and the destructor can still free it.
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (!next) return false;
    list = next;
    return true;
  }
};

}  // namespace

void set_share_https_test_settings(std::optional<ShareHttpsTestSettings> settings) {
  std::lock_guard<std::mutex> lock(g_test_mutex);
  g_test_settings = std::move(settings);
}

ShareHttpClient ShareHttpClient::build() {
  global_init();
  CURL* curl = curl_easy_init();
  if (!curl) throw ShareError(kHttpsUnavailable);
  // The client owns the handle from here on, so the throw below also frees it.
  ShareHttpClient client(curl);
  const std::optional<ShareHttpsTestSettings> test = test_settings();
  const long limit = test && test->time_limit ? static_cast<long>(test->time_limit->count()) : kTimeLimitMs;
  // The chain stops at the first option that fails, and the client is then not handed out, so no
  // request runs with a rule missing. The TLS option sets 1.2 as the lowest version, and NOSIGNAL
  // keeps time-outs from using signals, which suits a threaded program.
  bool ok = curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limit) == CURLE_OK;
  if (ok && test) {
    // Clearing CAPATH keeps a default certificate directory from adding further roots to the test
    // one.
    ok = curl_easy_setopt(curl, CURLOPT_CAINFO, test->ca_file.c_str()) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  }
  if (!ok) throw ShareError(kHttpsUnavailable);
  return client;
}

ShareHttpClient::~ShareHttpClient() {
  if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

ShareHttpClient::ShareHttpClient(ShareHttpClient&& other) noexcept : handle_(other.handle_) {
  other.handle_ = nullptr;
}

std::optional<HttpReply> ShareHttpClient::get(const std::string& url, const std::vector<HeaderField>& headers) {
  return perform(url, headers, nullptr);
}

std::optional<HttpReply> ShareHttpClient::post(const std::string& url, const std::vector<HeaderField>& headers,
                                               const Bytes& body) {
  return perform(url, headers, &body);
}

std::optional<HttpReply> ShareHttpClient::perform(const std::string& url, const std::vector<HeaderField>& headers,
                                                  const Bytes* body) {
  CURL* curl = static_cast<CURL*>(handle_);
  HeaderList list;
  for (const HeaderField& field : headers) {
    // A line break in a value would start a header of its own; libcurl passes it on unchanged.
    if (field.name.empty() || !header_text_safe(field.name) || !header_text_safe(field.value)) return std::nullopt;
    // libcurl sends "Name;" as a header with an empty value ("Name:" would remove the header).
    if (!list.add(field.value.empty() ? field.name + ";" : field.name + ": " + field.value)) return std::nullopt;
  }
  // The whole body goes at once; no interim "100 Continue" round trip.
  if (body && !list.add("Expect:")) return std::nullopt;

  HttpReply reply;
  bool ok = curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list.list) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect_body) == CURLE_OK &&
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body) == CURLE_OK;
  if (ok && body) {
    // The explicit size lets the body hold zero bytes. POSTFIELDS does not copy, so the caller's
    // bytes must stay alive until curl_easy_perform returns.
    ok = curl_easy_setopt(curl, CURLOPT_POST, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size())) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data()) == CURLE_OK;
  } else if (ok) {
    ok = curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  }
  if (!ok) return std::nullopt;

  const CURLcode rc = curl_easy_perform(curl);
  // The list is freed when this method returns, so the handle must not keep a pointer to it.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  long status = 0;
  // The status decides before rc does: a time-out halfway through the body of a 200 reply still
  // answers status 200, with body_complete false.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status == 0) return std::nullopt;  // no reply head
  reply.status = status;
  reply.body_complete = rc == CURLE_OK;
  return reply;
}

}  // namespace zarvo::share
