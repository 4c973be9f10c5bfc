#include "tests/update_protocol/support/token_builder.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <stdexcept>
#include <vector>

#include "src/update_protocol/text_codec.h"

namespace zarvo::testing {

namespace {

TestKey make_key(int bits) {
  EVP_PKEY* pkey = EVP_RSA_gen(static_cast<unsigned int>(bits));
  if (pkey == nullptr) throw std::runtime_error("RSA key generation failed");
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, pkey);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  TestKey key;
  key.pkey = pkey;
  key.public_pem.assign(data, static_cast<std::size_t>(size));
  while (!key.public_pem.empty() && key.public_pem.back() == '\n') key.public_pem.pop_back();
  BIO_free(bio);
  return key;
}

}  // namespace

const TestKey& maker_key() {
  static const TestKey key = make_key(3072);
  return key;
}

const TestKey& other_key() {
  static const TestKey key = make_key(3072);
  return key;
}

std::string b64url(std::string_view bytes) {
  return update::base64url_encode(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string sign_rs256(const TestKey& key, std::string_view header_json, std::string_view claims_json) {
  const std::string input = b64url(header_json) + "." + b64url(claims_json);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_PKEY_CTX* pctx = nullptr;
  std::size_t size = 0;
  std::vector<unsigned char> signature;
  if (EVP_DigestSignInit(ctx, &pctx, EVP_sha256(), nullptr, static_cast<EVP_PKEY*>(key.pkey)) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1 ||
      EVP_DigestSign(ctx, nullptr, &size, reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1) {
    throw std::runtime_error("signing failed");
  }
  signature.resize(size);
  if (EVP_DigestSign(ctx, signature.data(), &size, reinterpret_cast<const unsigned char*>(input.data()),
                     input.size()) != 1) {
    throw std::runtime_error("signing failed");
  }
  EVP_MD_CTX_free(ctx);
  return input + "." + b64url(std::string_view(reinterpret_cast<const char*>(signature.data()), size));
}

std::string sign_hs256(std::string_view secret, std::string_view header_json, std::string_view claims_json) {
  const std::string input = b64url(header_json) + "." + b64url(claims_json);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac, &length);
  return input + "." + b64url(std::string_view(reinterpret_cast<const char*>(mac), length));
}

std::string token_header(std::string_view typ, std::string_view alg) {
  OrderedJson header = OrderedJson::object();
  header["alg"] = alg;
  header["kid"] = "zarurozi-update-dev-20261029-01";
  header["typ"] = typ;
  return header.dump();
}

OrderedJson valid_manifest_claims(std::uint64_t now, bool with_delivery) {
  const std::string digest(64, 'a');
  OrderedJson claims = OrderedJson::object();
  claims["schemaVersion"] = 1;
  claims["iss"] = "urn:zarvo:desktop-updates:development";
  claims["aud"] = "ZARUROZI-DESKTOP";
  claims["environment"] = "development";
  claims["channel"] = "preview";
  claims["product"] = "ZARUROZI";
  claims["platform"] = "windows-x64";
  claims["sequence"] = 7;
  claims["version"] = "1.0.5";
  claims["notes"] = "Fixes.";
  claims["package"] = {{"url", "https://downloads.example.test/full-1.0.5.exe"}, {"sha256", digest}, {"bytes", 1000}};
  claims["iat"] = now - 100;
  claims["exp"] = now + 86'400;
  if (with_delivery) {
    OrderedJson delivery = OrderedJson::object();
    delivery["baseVersion"] = "1.0.3";
    delivery["baseId"] = std::string(64, 'b');
    delivery["baseFiles"] = OrderedJson::array(
        {OrderedJson{{"path", "java/bin/java.exe"}, {"bytes", 10}, {"sha256", std::string(64, 'c')}}});
    delivery["baseFull"] = {
        {"version", "1.0.3"},
        {"package", {{"url", "https://downloads.example.test/full-1.0.3.exe"}, {"sha256", digest}, {"bytes", 900}}}};
    delivery["patch"] = {{"url", "https://downloads.example.test/patch-1.0.5.exe"}, {"sha256", digest}, {"bytes", 50}};
    claims["delivery"] = delivery;
  }
  return claims;
}

update::ProtocolConfig test_protocol_config(std::uint64_t now) {
  update::ProtocolConfig config;
  config.verification_key_pem = maker_key().public_pem;
  config.update_config_text = update::kUpdateConfigText;
  config.clock = [now] { return now; };
  return config;
}

}  // namespace zarvo::testing
