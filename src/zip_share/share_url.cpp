#include "src/zip_share/share_url.h"

#include <curl/curl.h>
#include <glib.h>

#include <algorithm>
#include <memory>

#include "src/zip_share/share_error.h"

namespace zarvo::share {

namespace {

// libcurl's URL parser does the parsing proper. Around it this file does the few steps of a
// browser's URL parser that libcurl leaves out or does differently: the trimming of controls
// and spaces, backslashes and missing slashes after a special scheme, percent-encoding of the
// path with upper-case digits, lower-casing and IDN conversion of the host, and the distinction
// between an address that cannot be parsed and one that parses but is not acceptable.

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

CurlText url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return nullptr;
  return CurlText(text);
}

bool is_special_scheme(const std::string& scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Leading and trailing C0 controls and spaces removed, tabs and line breaks removed inside.
std::string browser_clean(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) --last;
  std::string out;
  for (std::size_t i = first; i < last; ++i)
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') out += text[i];
  return out;
}

// The path characters a browser percent-encodes: C0 controls, space, '"', '<', '>', '`', '{',
// '}', DEL and every non-ASCII byte.
std::string encode_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' || c == '}') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

bool has_non_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// The authority with a non-ASCII host name in its ASCII (punycode) form.
std::string ascii_authority(const std::string& authority) {
  if (!has_non_ascii(authority)) return authority;
  const std::size_t at = authority.rfind('@');
  const std::size_t host_start = at == std::string::npos ? 0 : at + 1;
  std::size_t host_end = authority.size();
  const std::size_t colon = authority.rfind(':');
  if (colon != std::string::npos && colon >= host_start) host_end = colon;
  const std::string host = authority.substr(host_start, host_end - host_start);
  if (!g_utf8_validate(host.data(), static_cast<gssize>(host.size()), nullptr))
    throw ShareError(kUrlNotParseable);
  std::unique_ptr<gchar, decltype(&g_free)> ascii(g_hostname_to_ascii(host.c_str()), g_free);
  if (!ascii) throw ShareError(kUrlNotParseable);
  return authority.substr(0, host_start) + ascii.get() + authority.substr(host_end);
}

}  // namespace

std::string validate_share_script_url(std::string_view text) {
  std::string url = browser_clean(text);

  // The scheme: a letter, then letters, digits, '+', '-' or '.', then ':'.
  std::size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) throw ShareError(kUrlNotParseable);
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!(letter || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))))
      throw ShareError(kUrlNotParseable);
    scheme += ascii_lower(c);
  }
  // Any other scheme than a special one parses as an opaque address, and nearly every file
  // address parses too; neither is ever acceptable.
  if (!is_special_scheme(scheme) || scheme == "file") throw ShareError(kUrlNotAccepted);

  // After a special scheme any run of slashes and backslashes leads to the authority, and a
  // backslash counts as a slash up to the query or fragment.
  std::size_t rest = colon + 1;
  while (rest < url.size() && (url[rest] == '/' || url[rest] == '\\')) ++rest;
  std::string tail = url.substr(rest);
  const std::size_t tail_end = tail.find_first_of("?#");
  for (std::size_t i = 0; i < std::min(tail_end, tail.size()); ++i)
    if (tail[i] == '\\') tail[i] = '/';
  const bool has_query = tail.find('?') != std::string::npos;
  const bool has_fragment = tail.find('#') != std::string::npos;

  const std::size_t authority_end = std::min(tail.find_first_of("/?#"), tail.size());
  const std::string authority = ascii_authority(tail.substr(0, authority_end));
  const std::string rebuilt = scheme + "://" + authority + encode_path(tail.substr(authority_end));

  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) throw ShareError(kUrlNotParseable);
  if (curl_url_set(parsed.get(), CURLUPART_URL, rebuilt.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    throw ShareError(kUrlNotParseable);
  const CurlText host = url_part(parsed.get(), CURLUPART_HOST);
  if (!host || host.get()[0] == '\0') throw ShareError(kUrlNotParseable);

  if (scheme != "https" || has_query || has_fragment) throw ShareError(kUrlNotAccepted);
  const CurlText user = url_part(parsed.get(), CURLUPART_USER);
  if (user && user.get()[0] != '\0') throw ShareError(kUrlNotAccepted);
  if (url_part(parsed.get(), CURLUPART_PASSWORD)) throw ShareError(kUrlNotAccepted);

  std::string lower_host = host.get();
  for (char& c : lower_host) c = ascii_lower(c);
  if (curl_url_set(parsed.get(), CURLUPART_HOST, lower_host.c_str(), 0) != CURLUE_OK ||
      curl_url_set(parsed.get(), CURLUPART_USER, nullptr, 0) != CURLUE_OK)
    throw ShareError(kUrlNotParseable);
  const CurlText serialised = url_part(parsed.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
  if (!serialised) throw ShareError(kUrlNotParseable);
  return serialised.get();
}

std::string with_query_pair(const std::string& normalised_url, std::string_view name, std::string_view value) {
  return normalised_url + "?" + std::string(name) + "=" + std::string(value);
}

}  // namespace zarvo::share
