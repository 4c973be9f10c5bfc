/*
 * Builds a fresh OpenSSL client context per call and answers null as soon as a required step
 * fails, with the shared_ptr's deleter freeing the half-built context. The optional root file is
 * process-wide state behind a mutex and is read at each build, so changing it affects only
 * contexts made afterwards.
 */
#include "mail/tls_context.h"

#include <mutex>

namespace zarvo::mail {

namespace {

std::mutex g_trust_mutex;
std::optional<std::filesystem::path> g_trust_file;

}  // namespace

void set_tls_trust_file(std::optional<std::filesystem::path> ca_file) {
  std::lock_guard<std::mutex> lk(g_trust_mutex);
  g_trust_file = std::move(ca_file);
}

TlsContext make_tls_client_context() {
  TlsContext ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  if (!ctx) return nullptr;
  if (SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1) return nullptr;
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  // A peer that closes without a close_notify ends the stream like any other close.
  SSL_CTX_set_options(ctx.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
  SSL_CTX_set_mode(ctx.get(), SSL_MODE_AUTO_RETRY);

  std::optional<std::filesystem::path> trust_file;
  {
    // The path is copied under the lock so that loading the certificates below does not hold it.
    std::lock_guard<std::mutex> lk(g_trust_mutex);
    trust_file = g_trust_file;
  }
  const int loaded = trust_file ? SSL_CTX_load_verify_locations(ctx.get(), trust_file->c_str(), nullptr)
                                : SSL_CTX_set_default_verify_paths(ctx.get());
  if (loaded != 1) return nullptr;
  return ctx;
}

}  // namespace zarvo::mail
