#include "src/update_protocol/https_url.h"

#include <curl/curl.h>

#include <memory>
#include <string>

#include "src/update_protocol/error_codes.h"

namespace zarvo::update {

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlStringDeleter {
  void operator()(char* text) const { curl_free(text); }
};

// The text of one URL component, or null when the URL has none.
std::unique_ptr<char, CurlStringDeleter> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return nullptr;
  return std::unique_ptr<char, CurlStringDeleter>(text);
}

}  // namespace

Status validate_https_url(std::string_view text) {
  // The address is read the way a browser's URL parser reads it before parsing proper: leading
  // and trailing C0 controls and spaces are dropped and tabs and line breaks removed. libcurl's
  // URL parser then does the parsing; it refuses a few forms that browsers repair (a missing
  // "//", backslashes), which only makes the rule stricter.
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) --last;
  std::string cleaned;
  cleaned.reserve(last - first);
  for (std::size_t i = first; i < last; ++i) {
    const char c = text[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '\0') return Error{codes::kUrlInvalid};
    cleaned += c;
  }

  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return Error{codes::kUrlInvalid};
  if (curl_url_set(url.get(), CURLUPART_URL, cleaned.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return Error{codes::kUrlInvalid};
  }
  auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  if (!scheme) return Error{codes::kUrlInvalid};
  std::string lowered(scheme.get());
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lowered != "https") return Error{codes::kUrlInvalid};
  auto host = url_part(url.get(), CURLUPART_HOST);
  if (!host || host.get()[0] == '\0') return Error{codes::kUrlInvalid};
  auto user = url_part(url.get(), CURLUPART_USER);
  if (user && user.get()[0] != '\0') return Error{codes::kUrlInvalid};
  auto password = url_part(url.get(), CURLUPART_PASSWORD);
  if (password && password.get()[0] != '\0') return Error{codes::kUrlInvalid};
  // Any "#" starts a fragment, an empty one included; libcurl reports an empty fragment as none.
  if (cleaned.find('#') != std::string::npos) return Error{codes::kUrlInvalid};
  return {};
}

}  // namespace zarvo::update
