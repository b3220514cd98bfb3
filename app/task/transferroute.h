#pragma once

#include "task/transfilestate.h"

// Which routes the bytes of a transfer took and whether the direct one was encrypted: what the
// live card says while the transfer runs and its history card says after. The history keeps it as
// one number (MAIN.ROUTE); 0 means nothing is known, as for every entry written before the column
// existed.
class TransferRoute {
public:
    enum Bit : int { DIRECT = 1, RELAY = 2, ENCRYPTED = 4, NOT_ENCRYPTED = 8 };

    static TransferRoute fromBits(int bits)
    {
        TransferRoute route;
        route.bits_ = bits & (DIRECT | RELAY | ENCRYPTED | NOT_ENCRYPTED);
        // Both words at once say nothing.
        if ((route.bits_ & ENCRYPTED) && (route.bits_ & NOT_ENCRYPTED))
            route.bits_ &= ~(ENCRYPTED | NOT_ENCRYPTED);
        return route;
    }
    int bits() const { return bits_; }

    bool direct() const { return bits_ & DIRECT; }
    bool relay() const { return bits_ & RELAY; }
    // 1 TLS, 0 plain, -1 not known.
    int directEncrypted() const { return (bits_ & ENCRYPTED) ? 1 : (bits_ & NOT_ENCRYPTED) ? 0 : -1; }

    // A file seen moving: through the relay, or directly with this device as client or server.
    void see(int transState)
    {
        if (transState == TransFileState::STAT_SERVER)
            bits_ |= RELAY;
        else if (transState == TransFileState::STAT_ACTIVE || transState == TransFileState::STAT_PASSIVE)
            bits_ |= DIRECT;
    }
    // Told once bytes move on the direct route.
    void setDirectEncrypted(bool encrypted)
    {
        bits_ = (bits_ & ~(ENCRYPTED | NOT_ENCRYPTED)) | DIRECT | (encrypted ? ENCRYPTED : NOT_ENCRYPTED);
    }

    bool operator==(const TransferRoute& other) const { return bits_ == other.bits_; }

private:
    int bits_ = 0;
};
