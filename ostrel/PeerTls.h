#pragma once

#include <string>

namespace Ostrel {

// The TLS identity of this process's embedded server: an ECDSA P-256 key pair and a self-signed
// certificate made in memory at first use and never written anywhere. Peers do not verify the
// certificate against a CA; they pin the SHA-256 of its public key, which reaches them through the
// service with this device's file-server reports.
namespace PeerTls {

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

}  // namespace PeerTls

}  // namespace Ostrel
