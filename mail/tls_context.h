// TLS client settings shared by the SMTP and IMAP clients.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include <openssl/ssl.h>

namespace zarvo::mail {

using TlsContext = std::shared_ptr<SSL_CTX>;

// A client context: the peer's certificate is always verified (chain and host name or IP address),
// TLS 1.2 or later, no client certificate. Roots come from the system's trust store. Null when
// OpenSSL cannot make the context.
TlsContext make_tls_client_context();

// Configuration seam for test peers: while set, the roots are the certificates of this PEM file
// instead of the system's trust store. Verification itself never changes. The shipped program
// never calls it.
void set_tls_trust_file(std::optional<std::filesystem::path> ca_file);

}  // namespace zarvo::mail
