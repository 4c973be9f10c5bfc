// Helpers of the network tests: copies of the program's script deployed on a test site, and
// uploads and downloads made the way the program and a browser make them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/zip_share/share_peers_env.h"
#include "tests/zip_share/share_test_support.h"

namespace zarvo::share::test {

// A copy of the script the program writes out, placed on a site of the test host.
struct Script {
  std::string key;
  std::string hash;
  std::string site;
  std::string file;
  std::string url(const std::string& port_name = "https") const { return peers::url(site, file, port_name); }
  // The default storage folder: beside the site's web root, named by the key hash.
  fs::path storage() const { return peers::site_dir(site) / ("zarvo-zip-" + hash.substr(0, 16)); }
};
Script deploy(const std::string& site, const std::string& file = "zarvo-zip-share.php", const std::string& key = "");

// GET ?action=check with the key.
Fetched check(const Script& s, const std::string& port_name = "https");
// POST ?action=upload with the key, the given headers and body.
Fetched upload(const Script& s, const std::vector<std::string>& headers, const std::string& body,
               const std::string& port_name = "https");
Fetched upload_zip(const Script& s, const std::string& name, const std::string& bytes, const std::string& password = "",
                   const std::string& port_name = "https");
Fetched upload_pdf(const Script& s, const std::string& name, const std::string& bytes, const std::string& password = "",
                   const std::string& port_name = "https");
// The token of a 201 reply; fails the test otherwise.
std::string token_of(const Fetched& reply);
// GET ?download=TOKEN, or a form POST of the password.
Fetched download(const std::string& script_url, const std::string& token,
                 const std::optional<std::string>& password = std::nullopt);

std::string hex(const std::string& bytes);
// Bytes that look like a PDF or ZIP file of the given size.
std::string pdf_bytes(std::size_t size);
std::string zip_bytes(std::size_t size);

}  // namespace zarvo::share::test
