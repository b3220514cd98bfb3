#include "ostrel/PeerTls.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace Ostrel {
namespace PeerTls {

const char* const kHostName = "peer.trovanti.invalid";

namespace {

using Digest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;

struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
    void operator()(CURLU* p) const { curl_url_cleanup(p); }
    void operator()(char* p) const { curl_free(p); }
};

// SHA-256 of the DER SubjectPublicKeyInfo: what CURLOPT_PINNEDPUBLICKEY hashes too.
bool keyDigest(X509_PUBKEY* key, Digest& digest)
{
    unsigned char* der = nullptr;
    const int length = key ? i2d_X509_PUBKEY(key, &der) : 0;
    if (length <= 0)
        return false;
    SHA256(der, static_cast<size_t>(length), digest.data());
    OPENSSL_free(der);
    return true;
}

bool decodePin(const std::string& pin, Digest& digest)
{
    const std::string prefix = "sha256//";
    if (pin.compare(0, prefix.size(), prefix) != 0 || !isHash(pin.substr(prefix.size())))
        return false;
    unsigned char decoded[48];
    const int n = EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(pin.data() + prefix.size()), 44);
    // 44 characters decode to 33 bytes; the final "=" pads the last one.
    if (n != 33)
        return false;
    std::memcpy(digest.data(), decoded, digest.size());
    return true;
}

void freeDigest(void*, void* data, CRYPTO_EX_DATA*, int, long, void*) { delete static_cast<Digest*>(data); }

// The SSL_CTX owns the pinned digest: libcurl makes one context per connection and frees it with
// the connection, whichever handle the connection ends up in.
int digestIndex()
{
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, freeDigest);
    return index;
}

// Replaces the chain check of the handshake. The pinned key is the trust anchor, as a DANE-EE
// "3 1 1" record makes a key one (RFC 7671, 5.1): the peer's certificate must hold exactly that
// key, and the handshake proves the peer has its private half. Issuer and dates do not count, since
// no CA ever signed a peer's certificate. libcurl still checks the host name against kHostName and
// the pin itself (CURLOPT_PINNEDPUBLICKEY) once the handshake is done.
int verifyPinnedKey(X509_STORE_CTX* store, void* arg)
{
    const auto* pinned = static_cast<const Digest*>(arg);
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    Digest seen;
    if (pinned && leaf && keyDigest(X509_get_X509_PUBKEY(leaf), seen) &&
        CRYPTO_memcmp(seen.data(), pinned->data(), seen.size()) == 0) {
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_UNTRUSTED);
    return 0;
}

std::string bioText(BIO* bio)
{
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

Identity make()
{
    Identity id;
    std::unique_ptr<EVP_PKEY, Free> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, Free> cert(X509_new());
    if (!key || !cert)
        return id;
    X509* x = cert.get();
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x));
    BN_free(bn);
    X509_set_version(x, 2);
    // Peers pin the key, not the dates; the validity only has to cover a long-running program.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 3650L * 86400);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("trovanti peer"), -1,
                               -1, 0);
    X509_set_issuer_name(x, name);
    X509_set_pubkey(x, key.get());
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, x, x, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, Free> altName(
        X509V3_EXT_nconf_nid(nullptr, &v3, NID_subject_alt_name, ("DNS:" + std::string(kHostName)).c_str()));
    if (!altName || !X509_add_ext(x, altName.get(), -1))
        return id;
    if (X509_sign(x, key.get(), EVP_sha256()) <= 0)
        return id;

    std::unique_ptr<BIO, Free> certBio(BIO_new(BIO_s_mem()));
    std::unique_ptr<BIO, Free> keyBio(BIO_new(BIO_s_mem()));
    if (!PEM_write_bio_X509(certBio.get(), x) ||
        !PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr))
        return id;

    unsigned char* der = nullptr;
    const int length = i2d_PUBKEY(key.get(), &der);
    if (length <= 0)
        return id;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(der, static_cast<size_t>(length), digest);
    OPENSSL_free(der);
    unsigned char encoded[64] = {0};
    const int n = EVP_EncodeBlock(encoded, digest, sizeof digest);

    id.certificatePem = bioText(certBio.get());
    id.keyPem = bioText(keyBio.get());
    id.publicKeyHash.assign(reinterpret_cast<const char*>(encoded), static_cast<size_t>(n));
    return id;
}

}  // namespace

const Identity& identity()
{
    static const Identity id = make();
    return id;
}

bool enabled()
{
    const char* off = std::getenv("TROVANTI_PEER_TLS");
    return !(off && std::strcmp(off, "0") == 0) && !identity().publicKeyHash.empty();
}

std::string pinFor(const std::string& publicKeyHash) { return "sha256//" + publicKeyHash; }

bool isHash(const std::string& text)
{
    if (text.size() != 44 || text[43] != '=')
        return false;
    for (size_t i = 0; i < 43; ++i) {
        const char c = text[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/'))
            return false;
    }
    return true;
}

bool addressedToPeerName(const std::string& url, std::string& namedUrl, std::string& connectTo)
{
    std::unique_ptr<CURLU, Free> u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return false;
    char* raw = nullptr;
    const auto part = [&](CURLUPart which, unsigned flags) {
        raw = nullptr;
        const bool ok = curl_url_get(u.get(), which, &raw, flags) == CURLUE_OK && raw;
        std::unique_ptr<char, Free> owned(raw);
        return ok ? std::string(raw) : std::string();
    };
    if (part(CURLUPART_SCHEME, 0) != "https")
        return false;
    std::string host = part(CURLUPART_HOST, 0);
    const std::string port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    const std::string zone = part(CURLUPART_ZONEID, 0);
    if (host.empty() || port.empty())
        return false;
    // A link-local IPv6 address keeps its interface: "[fe80::1%25eth0]".
    if (!zone.empty() && host.size() > 2 && host.front() == '[' && host.back() == ']')
        host.insert(host.size() - 1, "%25" + zone);
    if (curl_url_set(u.get(), CURLUPART_ZONEID, nullptr, 0) != CURLUE_OK ||
        curl_url_set(u.get(), CURLUPART_HOST, kHostName, 0) != CURLUE_OK)
        return false;
    namedUrl = part(CURLUPART_URL, 0);
    connectTo = std::string(kHostName) + ":" + port + ":" + host + ":" + port;
    return !namedUrl.empty();
}

bool trustOnlyPinnedKey(void* sslContext, const std::string& pin)
{
    auto* ctx = static_cast<SSL_CTX*>(sslContext);
    std::unique_ptr<Digest> digest(new Digest);
    if (!ctx || !decodePin(pin, *digest) || digestIndex() < 0 || !SSL_CTX_set_ex_data(ctx, digestIndex(), digest.get()))
        return false;
    SSL_CTX_set_cert_verify_callback(ctx, verifyPinnedKey, digest.release());
    // libcurl asked for SSL_VERIFY_PEER already; kept here so the check can never be skipped.
    SSL_CTX_set_verify(ctx, SSL_CTX_get_verify_mode(ctx) | SSL_VERIFY_PEER, SSL_CTX_get_verify_callback(ctx));
    return true;
}

}  // namespace PeerTls
}  // namespace Ostrel
