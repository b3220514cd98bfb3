#pragma once

#include <string>

namespace Ostrel {

// The TLS identity of this process's embedded server: an ECDSA P-256 key pair and a self-signed
// certificate made in memory at first use and never written anywhere. No CA vouches for it: peers
// pin the SHA-256 of its public key, which reaches them through the service with this device's
// file-server reports, and trust that key alone.
namespace PeerTls {

// The name every peer certificate carries (subjectAltName) and every pinned request is addressed
// to, so that the host name check stays on although a peer's address is not known when its
// certificate is made. The ".invalid" top-level domain never resolves: the connection reaches the
// peer's real address only through CURLOPT_CONNECT_TO.
extern const char* const kHostName;

struct Identity {
    std::string certificatePem;
    std::string keyPem;
    // Base64 of the SHA-256 of the DER SubjectPublicKeyInfo; empty when TLS is off.
    std::string publicKeyHash;
};

// Made once per process; empty when the key could not be made.
const Identity& identity();
// Whether the embedded server speaks TLS when it starts: not when the key could not be made, nor
// when the environment sets TROVANTI_PEER_TLS=0 (the server then speaks plain HTTP and reports no
// key, as older clients do).
bool enabled();
// The form libcurl's CURLOPT_PINNEDPUBLICKEY takes for a reported hash: "sha256//HASH".
std::string pinFor(const std::string& publicKeyHash);
// True for a value that can be a reported hash (44 characters of padded base64).
bool isHash(const std::string& text);

// For a peer URL "https://ADDRESS:PORT/path": the same URL addressed to kHostName, and the
// CURLOPT_CONNECT_TO entry "kHostName:PORT:ADDRESS:PORT" that takes it to ADDRESS. False for a
// URL that is not https.
bool addressedToPeerName(const std::string& url, std::string& namedUrl, std::string& connectTo);

// Makes `pin` ("sha256//HASH") the only trust anchor of an OpenSSL SSL_CTX (what libcurl hands to
// CURLOPT_SSL_CTX_FUNCTION): the certificate check passes exactly when the peer's certificate
// holds the pinned key, and fails the handshake otherwise. False for a pin that is not one.
bool trustOnlyPinnedKey(void* sslContext, const std::string& pin);

}  // namespace PeerTls

}  // namespace Ostrel
