/*
 * Checks RS256-signed compact tokens and yields their claims as text. A caller splits the token
 * with decode_token_header, compares the header with header_matches and passes the same
 * CompactToken with a loaded RsaPublicKey to verified_claims. Neither of the later steps calls the
 * other, so a caller that needs the expected key id and type must run both. Failures come back as
 * nullopt or false, without a reason.
 */
#include "src/update_protocol/jws.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "src/update_protocol/text_codec.h"

namespace zarvo::update {

std::optional<CompactToken> decode_token_header(std::string_view token) {
  const std::size_t first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = token.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  if (token.find('.', second + 1) != std::string_view::npos) return std::nullopt;

  CompactToken out;
  // The parts are views into the caller's text, which must outlive the CompactToken. For aa.bb.cc
  // the dots are at 2 and 5, which gives three parts of two characters.
  out.header_part = token.substr(0, first);
  out.claims_part = token.substr(first + 1, second - first - 1);
  out.signature_part = token.substr(second + 1);
  auto header_bytes = base64url_decode(out.header_part);
  if (!header_bytes) return std::nullopt;
  auto header = parse_json_strict(
      std::string_view(reinterpret_cast<const char*>(header_bytes->data()), header_bytes->size()));
  if (!header || !header->is_object()) return std::nullopt;
  out.header = std::move(*header);
  return out;
}

bool header_matches(const OrderedJson& header, std::string_view kid, std::string_view typ) {
  auto text_member = [&header](const char* name) -> std::optional<std::string> {
    auto it = header.find(name);
    if (it == header.end()) return std::nullopt;
    return json_string(*it);
  };
  const auto alg = text_member("alg");
  const auto header_kid = text_member("kid");
  const auto header_typ = text_member("typ");
  return alg && *alg == "RS256" && header_kid && *header_kid == kid && header_typ && *header_typ == typ;
}

// Owns the OpenSSL key; copies of RsaPublicKey share it through key_, and the last one to go frees
// it.
struct RsaPublicKey::Holder {
  EVP_PKEY* pkey = nullptr;
  ~Holder() { EVP_PKEY_free(pkey); }
};

std::optional<RsaPublicKey> RsaPublicKey::from_pem(std::string_view pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) return std::nullopt;
  EVP_PKEY* pkey = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (pkey == nullptr) return std::nullopt;
  // Only a plain RSA key can verify RS256.
  if (!EVP_PKEY_is_a(pkey, "RSA")) {
    EVP_PKEY_free(pkey);
    return std::nullopt;
  }
  RsaPublicKey key;
  key.key_ = std::make_shared<Holder>();
  key.key_->pkey = pkey;
  return key;
}

bool RsaPublicKey::verify_rs256(std::string_view signing_input,
                                const std::vector<std::uint8_t>& signature) const {
  if (!key_ || signature.empty()) return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx == nullptr) return false;
  EVP_PKEY_CTX* pctx = nullptr;
  // The padding context belongs to ctx and must not be freed on its own. EVP_DigestVerify can
  // return negative values on errors, so only an exact 1 counts.
  bool ok = EVP_DigestVerifyInit(ctx, &pctx, EVP_sha256(), nullptr, key_->pkey) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) == 1 &&
            EVP_DigestVerify(ctx, signature.data(), signature.size(),
                             reinterpret_cast<const unsigned char*>(signing_input.data()),
                             signing_input.size()) == 1;
  EVP_MD_CTX_free(ctx);
  return ok;
}

std::optional<std::string> verified_claims(const CompactToken& token, const RsaPublicKey& key) {
  auto signature = base64url_decode(token.signature_part);
  if (!signature) return std::nullopt;
  // The signing input is the first two parts as they stand in the token.
  const std::size_t input_size = token.header_part.size() + 1 + token.claims_part.size();
  // Reaches past the end of header_part on purpose: the dot and claims_part follow it in the same
  // buffer, so with aa.bb.cc the five characters aa.bb are covered.
  const std::string_view signing_input(token.header_part.data(), input_size);
  if (!key.verify_rs256(signing_input, *signature)) return std::nullopt;
  auto claims = base64url_decode(token.claims_part);
  if (!claims) return std::nullopt;
  return std::string(claims->begin(), claims->end());
}

}  // namespace zarvo::update
