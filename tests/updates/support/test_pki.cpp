/*
 * Makes throwaway P-256 certificates for the tests' HTTPS server and writes them as PEM files. Two
 * authorities are issued, and each signs a server certificate for localhost. The test authority's
 * certificate is written out for clients to trust and the rogue authority's is not, so a client
 * that trusts only the first must refuse the rogue server certificate. Keys and certificates in
 * memory are released once the files are written.
 */
#include "tests/updates/support/test_pki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace zarvo::testing {

namespace {

struct Issued {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
};

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) throw std::runtime_error("certificate extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `cn`; self-signed when `issuer` is null.
Issued issue(const char* cn, const Issued* issuer, bool ca, long serial) {
  Issued out;
  out.key = EVP_EC_gen("P-256");
  out.cert = X509_new();
  if (out.key == nullptr || out.cert == nullptr) throw std::runtime_error("certificate allocation");
  // The field counts from 0, so 2 means version 3, which extensions need.
  X509_set_version(out.cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(out.cert), serial);
  // Valid from one hour before now until two days after it, which leaves room for small clock
  // differences.
  X509_gmtime_adj(X509_getm_notBefore(out.cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(out.cert), 2 * 86'400);
  X509_NAME* name = X509_get_subject_name(out.cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  // Without an issuer the certificate names itself as issuer and is signed with its own key below.
  X509* signer_cert = issuer ? issuer->cert : out.cert;
  X509_set_issuer_name(out.cert, X509_get_subject_name(signer_cert));
  X509_set_pubkey(out.cert, out.key);
  if (ca) {
    add_extension(out.cert, signer_cert, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(out.cert, signer_cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(out.cert, signer_cert, NID_basic_constraints, "CA:FALSE");
    add_extension(out.cert, signer_cert, NID_key_usage, "critical,digitalSignature");
    add_extension(out.cert, signer_cert, NID_ext_key_usage, "serverAuth");
    add_extension(out.cert, signer_cert, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  }
  // Signed last, because the signature covers the fields and extensions set above.
  if (X509_sign(out.cert, issuer ? issuer->key : out.key, EVP_sha256()) == 0) throw std::runtime_error("signing");
  return out;
}

void write_cert(const Issued& issued, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr || PEM_write_X509(f, issued.cert) != 1) throw std::runtime_error("writing " + path);
  std::fclose(f);
}

void write_key(const Issued& issued, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "w");
  // No cipher and no passphrase, so the server can load the key without asking for one.
  if (f == nullptr || PEM_write_PrivateKey(f, issued.key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    throw std::runtime_error("writing " + path);
  }
  std::fclose(f);
}

void release(Issued& issued) {
  EVP_PKEY_free(issued.key);
  X509_free(issued.cert);
}

}  // namespace

TestPki make_test_pki(const std::string& dir) {
  TestPki pki{dir + "/ca.crt", dir + "/server.crt", dir + "/server.key", dir + "/rogue.crt", dir + "/rogue.key"};
  Issued ca = issue("Zarvo Test CA", nullptr, true, 1);
  Issued server = issue("localhost", &ca, false, 2);
  Issued rogue_ca = issue("Zarvo Rogue CA", nullptr, true, 3);
  Issued rogue = issue("localhost", &rogue_ca, false, 4);
  write_cert(ca, pki.ca_cert);
  write_cert(server, pki.server_cert);
  write_key(server, pki.server_key);
  write_cert(rogue, pki.rogue_cert);
  write_key(rogue, pki.rogue_key);
  for (Issued* i : {&ca, &server, &rogue_ca, &rogue}) release(*i);
  return pki;
}

}  // namespace zarvo::testing
