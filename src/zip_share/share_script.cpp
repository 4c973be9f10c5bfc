/*
 * Builds the server script by copying the template piece by piece and putting the key hash at each
 * placeholder; inserted text is not searched again, and a template without placeholders comes out
 * unchanged.
 */
#include "src/zip_share/share_script.h"

namespace zarvo::share {

extern const char kShareScriptTemplate[];  // generated from zarvo-zip-share.php

std::string_view share_script_template() { return kShareScriptTemplate; }

std::string share_script_text(std::string_view key_hash) {
  const std::string_view templ = share_script_template();
  std::string out;
  out.reserve(templ.size() + key_hash.size());
  std::size_t from = 0;
  for (std::size_t at; (at = templ.find(kUploadKeyHashPlaceholder, from)) != std::string_view::npos;) {
    out.append(templ.substr(from, at - from));
    out.append(key_hash);
    from = at + kUploadKeyHashPlaceholder.size();
  }
  out.append(templ.substr(from));
  return out;
}

}  // namespace zarvo::share
