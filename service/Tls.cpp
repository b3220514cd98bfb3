/*
 * Loads one PEM certificate chain and private key in two forms: a GnuTLS pair that the handshake
 * callback hands out, and an OpenSSL server context for connections the process terminates itself.
 * loadPair reads both files, checks with GnuTLS that the key matches the certificate, imports
 * both, rejects a leaf outside its validity dates, then builds the OpenSSL context. Only when
 * every step succeeds does load() publish both under one mutex and remember the paths for
 * reload(). Published pairs stay allocated for the life of the process, while contexts are
 * reference counted and serverContext() gives each caller its own reference.
 */
#include "service/Tls.h"

#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

namespace Service {
namespace Tls {

namespace {

constexpr unsigned kMaxChain = 16;

// One loaded pair. Never freed once published: a handshake may still hold it after a reload, and
// reloads are rare enough that keeping the old ones costs nothing worth the locking.
struct Pair {
    // Leaf first, then the rest of the chain in file order; only the first count entries are
    // initialised.
    gnutls_pcert_st certs[kMaxChain];
    unsigned count = 0;
    gnutls_privkey_t key = nullptr;
};

std::mutex mutex;
Pair* current = nullptr;
// The same pair for the connections the service terminates itself. Counted: each connection
// holds a reference of its own, so the one replaced by a reload goes once its last user ends.
SSL_CTX* context = nullptr;
std::string certPath;
std::string keyPath;

// Reads the whole file as bytes; it fails only when the file cannot be opened.
bool readFile(const std::string& path, std::string& out, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

std::string dateText(time_t t)
{
    // 32 bytes fit the 20 characters of the format plus the terminator; for example, time 0 prints
    // as 1970-01-01 00:00 UTC.
    char text[32] = {0};
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &tm);
    return text;
}

std::string openSslError()
{
    char text[256] = {0};
    // Reports the oldest queued error and discards the rest, so a later call does not report a
    // stale one.
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    ERR_clear_error();
    return text;
}

// AES-128-GCM first: with AES instructions it costs the least per byte, on both ends.
SSL_CTX* makeContext(const std::string& certText, const std::string& keyText, std::string& error)
{
    // Old queued errors are dropped, so a failure below reports an error from this call.
    ERR_clear_error();
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) {
        error = "cannot set up TLS: " + openSslError();
        return nullptr;
    }
    auto fail = [&](const std::string& why) -> SSL_CTX* {
        error = why + ": " + openSslError();
        SSL_CTX_free(ctx);
        return nullptr;
    };
    // TLS 1.2 and later only; the ciphersuites line covers TLS 1.3 and the cipher list covers TLS
    // 1.2.
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_ciphersuites(ctx, "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256");
    SSL_CTX_set_cipher_list(ctx,
                            "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                            "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                            "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305");
    // Several records per read from the socket instead of two reads for each.
    SSL_CTX_set_read_ahead(ctx, 1);
    // 64 KiB holds several full 16 KiB records at once when read-ahead is on.
    SSL_CTX_set_default_read_buffer_len(ctx, 64 * 1024);
    // Idle connections (long polls) give their buffers back.
    SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS);

    // The first PEM block becomes the leaf and each later block is added to the chain, for example
    // a leaf and two intermediates give one use_certificate and two add0 calls. add0 takes
    // ownership only on success, so a rejected link is freed here. A missing or unusable leaf
    // leaves chainSet false.
    BIO* certs = BIO_new_mem_buf(certText.data(), static_cast<int>(certText.size()));
    X509* leaf = PEM_read_bio_X509(certs, nullptr, nullptr, nullptr);
    const bool leafSet = leaf && SSL_CTX_use_certificate(ctx, leaf) == 1;
    X509_free(leaf);
    bool chainSet = leafSet;
    while (chainSet) {
        X509* link = PEM_read_bio_X509(certs, nullptr, nullptr, nullptr);
        if (!link)
            break;
        chainSet = SSL_CTX_add0_chain_cert(ctx, link) == 1;
        if (!chainSet)
            X509_free(link);
    }
    BIO_free(certs);
    ERR_clear_error();  // the end of the chain reads as an error
    if (!chainSet)
        return fail("cannot use the certificate chain");
    BIO* keyBio = BIO_new_mem_buf(keyText.data(), static_cast<int>(keyText.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    const bool keySet = key && SSL_CTX_use_PrivateKey(ctx, key) == 1;
    EVP_PKEY_free(key);
    // The check compares the key with the leaf that was set above.
    if (!keySet || SSL_CTX_check_private_key(ctx) != 1)
        return fail("cannot use the private key");
    return ctx;
}

Pair* loadPair(const std::string& certFile, const std::string& keyFile, SSL_CTX*& ctx, std::string& error)
{
    std::string certText, keyText;
    if (!readFile(certFile, certText, error) || !readFile(keyFile, keyText, error))
        return nullptr;
    // Both datums point into the strings, which must outlive every GnuTLS call below.
    gnutls_datum_t certData{reinterpret_cast<unsigned char*>(certText.data()), static_cast<unsigned>(certText.size())};
    gnutls_datum_t keyData{reinterpret_cast<unsigned char*>(keyText.data()), static_cast<unsigned>(keyText.size())};

    // The credentials object checks that the key belongs to the certificate.
    gnutls_certificate_credentials_t check = nullptr;
    gnutls_certificate_allocate_credentials(&check);
    // The result is kept and reported only after the certificate and key import on their own, so
    // an unreadable file is named before a mismatch.
    const int set = gnutls_certificate_set_x509_key_mem2(check, &certData, &keyData, GNUTLS_X509_FMT_PEM, nullptr, 0);
    gnutls_certificate_free_credentials(check);

    auto pair = std::make_unique<Pair>();
    // count goes in as the capacity, 16, and comes back as the number of certificates imported.
    pair->count = kMaxChain;
    const int certs = gnutls_pcert_list_import_x509_raw(pair->certs, &pair->count, &certData, GNUTLS_X509_FMT_PEM, 0);
    if (certs < 0 || pair->count == 0) {
        error = certFile + " holds no PEM certificate (" + gnutls_strerror(certs) + ")";
        return nullptr;
    }
    // From here on the imported certificates and key belong to this pair, so every failure
    // releases them.
    auto fail = [&](const std::string& why) -> Pair* {
        for (unsigned i = 0; i < pair->count; ++i)
            gnutls_pcert_deinit(&pair->certs[i]);
        if (pair->key)
            gnutls_privkey_deinit(pair->key);
        error = why;
        return nullptr;
    };
    gnutls_privkey_init(&pair->key);
    const int key = gnutls_privkey_import_x509_raw(pair->key, &keyData, GNUTLS_X509_FMT_PEM, nullptr, 0);
    if (key < 0)
        return fail(keyFile + " holds no unencrypted PEM private key (" + gnutls_strerror(key) + ")");
    if (set == GNUTLS_E_CERTIFICATE_KEY_MISMATCH)
        return fail("the key in " + keyFile + " does not belong to the certificate in " + certFile);
    if (set < 0)
        return fail("cannot use " + certFile + " with " + keyFile + ": " + gnutls_strerror(set));

    gnutls_x509_crt_t leaf = nullptr;
    if (gnutls_pcert_export_x509(&pair->certs[0], &leaf) == 0) {
        const time_t notAfter = gnutls_x509_crt_get_expiration_time(leaf);
        const time_t notBefore = gnutls_x509_crt_get_activation_time(leaf);
        gnutls_x509_crt_deinit(leaf);
        const time_t now = std::time(nullptr);
        // -1 means the date could not be read, and the check is then skipped; dates are printed in
        // UTC.
        if (notAfter != static_cast<time_t>(-1) && notAfter < now)
            return fail("the certificate in " + certFile + " expired on " + dateText(notAfter));
        if (notBefore != static_cast<time_t>(-1) && notBefore > now)
            return fail("the certificate in " + certFile + " is not valid before " + dateText(notBefore));
    }
    std::string why;
    // The OpenSSL context is built from the same text only after GnuTLS accepted it; if it fails,
    // the GnuTLS pair is released too.
    ctx = makeContext(certText, keyText, why);
    if (!ctx)
        return fail(why);
    // Ownership passes to the caller, and the pair is never freed after publishing.
    return pair.release();
}

// The callback ignores the offered algorithms and always returns the current pair, or -1 before
// any load. The pointers it hands out stay valid because published pairs are never freed.
int retrieve(gnutls_session_t, const gnutls_datum_t*, int, const gnutls_pk_algorithm_t*, int, gnutls_pcert_st** pcert,
             unsigned int* length, gnutls_privkey_t* privkey)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!current)
        return -1;
    *pcert = current->certs;
    *length = current->count;
    *privkey = current->key;
    return 0;
}

}  // namespace

bool load(const std::string& certFile, const std::string& keyFile, std::string& error)
{
    SSL_CTX* ctx = nullptr;
    Pair* pair = loadPair(certFile, keyFile, ctx, error);
    if (!pair)
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The previous pair stays allocated, since a handshake may still point into it.
        current = pair;
        // After the swap ctx holds the replaced context, which is null on the first load, and it
        // is freed outside the lock.
        std::swap(context, ctx);
        certPath = certFile;
        keyPath = keyFile;
    }
    SSL_CTX_free(ctx);  // the replaced one, once no connection holds it
    return true;
}

// The paths are copied under the lock and load() runs without it, because load() takes the same
// non-recursive mutex. A failed reload publishes nothing, so the current pair, context and paths
// stay as they were.
bool reload(std::string& error)
{
    std::string cert, key;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!current) {
            error = "TLS is off";
            return false;
        }
        cert = certPath;
        key = keyPath;
    }
    return load(cert, key, error);
}

bool enabled()
{
    std::lock_guard<std::mutex> lock(mutex);
    return current != nullptr;
}

// Returns retrieve's address in the untyped form that the option takes.
void* certificateCallback() { return reinterpret_cast<void*>(&retrieve); }

SSL_CTX* serverContext()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Each caller gets its own reference, so a later load() frees only the global one.
    if (context)
        SSL_CTX_up_ref(context);
    return context;
}

}  // namespace Tls
}  // namespace Service
