#pragma once

#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace Service {

// The service's certificate and private key for HTTPS, read from PEM files and handed to every
// TLS handshake of the process's listeners. reload() reads the files again (an operator renews
// the certificate and sends SIGHUP); handshakes already under way finish with the pair they began
// with, and a pair that fails to load leaves the current one in use.
namespace Tls {

// Loads the pair and checks that the key belongs to the certificate; false with a reason for a
// person (file, what is wrong) otherwise.
bool load(const std::string& certFile, const std::string& keyFile, std::string& error);
// Reads the files named in the last successful load() again.
bool reload(std::string& error);
bool enabled();
// The certificate callback for libmicrohttpd (MHD_OPTION_HTTPS_CERT_CALLBACK): a
// gnutls_certificate_retrieve_function2.
void* certificateCallback();
// The current pair as an OpenSSL server context, with a reference for the caller (SSL_CTX_free);
// null while TLS is off.
SSL_CTX* serverContext();

}  // namespace Tls

}  // namespace Service
