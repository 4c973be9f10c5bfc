/*
 * Puts a copy of the program's script on a test site and exchanges files with it over HTTP. deploy
 * writes the script around the hash of a key, and the Script it returns carries the key that check
 * and upload send in a header. The ZIP and PDF uploads differ only in their headers; token_of
 * reads the token from their reply, and download sends it back. Requests go through fetch, so the
 * peers must be running first.
 */
#include "tests/zip_share/share_net_support.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "src/zip_share/share_script.h"
#include "src/zip_share/share_upload.h"
#include "src/zip_share/upload_key.h"

namespace zarvo::share::test {

Script deploy(const std::string& site, const std::string& file, const std::string& key) {
  Script s{key.empty() ? new_upload_key() : key, "", site, file};
  // The deployed text gets only the hash; the key itself stays in the Script for the request
  // headers.
  s.hash = upload_key_hash(s.key);
  const fs::path path = peers::scripts_dir(site) / file;
  write_file(path, share_script_text(s.hash));
  ::chmod(path.c_str(), 0644);
  return s;
}

Fetched check(const Script& s, const std::string& port_name) {
  return fetch({s.url(port_name) + "?action=check", "GET", {"X-Zarvo-Upload-Key: " + s.key}, std::nullopt});
}

Fetched upload(const Script& s, const std::vector<std::string>& headers, const std::string& body,
               const std::string& port_name) {
  std::vector<std::string> all = {"X-Zarvo-Upload-Key: " + s.key};
  all.insert(all.end(), headers.begin(), headers.end());
  return fetch({s.url(port_name) + "?action=upload", "POST", all, body});
}

static std::string header_line(const std::string& name, const std::string& value) {
  // libcurl drops a header written "Name:" with nothing after it, while "Name;" is sent with an
  // empty value. An empty password therefore still arrives as a header.
  return value.empty() ? name + ";" : name + ": " + value;
}

Fetched upload_zip(const Script& s, const std::string& name, const std::string& bytes, const std::string& password,
                   const std::string& port_name) {
  return upload(s,
                {header_line("X-Zarvo-Password", hex(password)), header_line("X-Zarvo-Filename", name),
                 "Content-Type: application/zip"},
                bytes, port_name);
}

Fetched upload_pdf(const Script& s, const std::string& name, const std::string& bytes, const std::string& password,
                   const std::string& port_name) {
  // The name travels as hex, so it can hold bytes that a header line cannot: "a.pdf" becomes
  // 612e706466.
  return upload(s,
                {header_line("X-Zarvo-Password", hex(password)), header_line("X-Zarvo-Filename-Hex", hex(name)),
                 "Content-Type: application/pdf"},
                bytes, port_name);
}

std::string token_of(const Fetched& reply) {
  // EXPECT does not stop the function, so a wrong status is reported and the body is still parsed.
  EXPECT_EQ(reply.status, 201) << reply.body;
  try {
    const Json body = Json::parse(reply.body);
    return body.at("token").get<std::string>();
  } catch (const std::exception&) {
    ADD_FAILURE() << "no token in " << reply.body;
    return "";
  }
}

Fetched download(const std::string& script_url, const std::string& token, const std::optional<std::string>& password) {
  const std::string address = script_url + "?download=" + token;
  // No password means a plain GET; an empty one still makes a POST, with the form "password=".
  if (!password) return fetch({address, "GET", {}, std::nullopt});
  char* escaped = curl_easy_escape(nullptr, password->data(), static_cast<int>(password->size()));
  const std::string form = std::string("password=") + escaped;
  curl_free(escaped);
  return fetch({address, "POST", {"Content-Type: application/x-www-form-urlencoded"}, form});
}

std::string hex(const std::string& bytes) { return to_lower_hex(bytes); }

// Gives the bytes from position from up to size, or none when size is not larger. The fixed start
// value makes each run produce the same bytes.
static std::string filler(std::size_t size, std::size_t from) {
  std::string out;
  out.reserve(size);
  unsigned x = 2463534242u;
  for (std::size_t i = from; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out += static_cast<char>(x & 0xFF);
  }
  return out;
}

// The signature is cut for small sizes, so the length is exact: 5 gives "%PDF-", and 100 gives 9
// bytes of signature and 91 of filler.
std::string pdf_bytes(std::size_t size) { return std::string("%PDF-1.7\n").substr(0, size) + filler(size, 9); }
std::string zip_bytes(std::size_t size) { return std::string("PK\x03\x04", 4).substr(0, size) + filler(size, 4); }

}  // namespace zarvo::share::test
