#include "ostrel/PeerTls.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

namespace Ostrel {
namespace PeerTls {

namespace {

struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};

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

}  // namespace PeerTls
}  // namespace Ostrel
