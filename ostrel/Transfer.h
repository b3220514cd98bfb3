#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "ostrel/FileChannel.h"

namespace Ostrel {

// A byte channel of a transfer session: fetches (recv) or delivers (send) single files addressed
// by their transfer URL, starting at a resume offset, reporting start/progress/finish per file.
class Transfer : public FileChannel {
public:
    enum EventType { EVENT_START = 0, EVENT_PROGRESS = 1, EVENT_FINISH = 2 };
    static constexpr int kDefaultRetryTime = 10000;

    using ProgressFunction =
        std::function<void(const std::string& url, unsigned long position, unsigned long total, EventType kind)>;

    Transfer() = default;
    virtual ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    virtual bool recv(const std::string& url, unsigned long offset, unsigned long size, const WriteFunction& write) = 0;
    virtual bool recv(const std::string& url, unsigned long offset, unsigned long size, const std::wstring& path);
    virtual bool send(const std::string& url, unsigned long offset, unsigned long size, const ReadFunction& read) = 0;
    virtual bool send(const std::string& url, unsigned long offset, const std::wstring& path);
    // Sends a listed file: opened without following a link put in its place, and only while it is
    // still the file the listing saw.
    bool send(const std::string& url, unsigned long offset, unsigned long size, const std::wstring& path,
              const FileIdentity& identity);
    virtual void cancel();
    virtual bool isConnectError() const { return false; }
    // The peer was refused at the TLS handshake (another key than the pinned one, or an untrusted
    // certificate): nothing was sent to it.
    virtual bool isTlsRefused() const { return false; }
    virtual bool isFileError() const { return false; }
    virtual void setTransferSpeedLimit(unsigned long bytesPerSecond);
    // How long a failed request is retried, in milliseconds (ten seconds unless changed; 0 allows a
    // single attempt). Tests of the pass loop shorten it so a failed pass does not take ten seconds.
    void setRetryTime(int milliseconds) { retryTime_ = milliseconds; }
    int retryTime() const { return retryTime_.load(); }
    // How an HTTPS peer is checked: against the system's CAs plus `caFile` (the service's relay),
    // or, with `pin` set ("sha256//..."), by its public key alone (a peer's self-signed server).
    // Set before the first request.
    struct TlsCheck {
        std::string caFile;
        std::string pin;
    };
    void setTlsCheck(const TlsCheck& check) { tlsCheck_ = check; }
    const TlsCheck& tlsCheck() const { return tlsCheck_; }
    virtual void progress(const std::string& url, unsigned long position, unsigned long total, EventType kind);

    // Installed by the owning task before each pass; runs on whatever thread moves the bytes.
    void setProgressCallback(const ProgressFunction& callback);

    bool isCancelled() const override { return cancelled_.load(); }
    uint64_t speedLimit() const override { return speedLimit_.load(); }
    void reportProgress(const std::string& url, unsigned long position, unsigned long total) override
    {
        progress(url, position, total, EVENT_PROGRESS);
    }
    const std::atomic<bool>* cancelFlag() const { return &cancelled_; }

    // Open-file table shared by the file callbacks of this channel; the finish event of a URL closes
    // its descriptor. Used from several threads by the multi-connection and passive channels.
    void registerOpenFile(const std::string& url, int fd) override;
    // Closes and forgets the descriptor of url only when it is still fd (another reader or writer may
    // have replaced it meanwhile).
    void closeOpenFile(const std::string& url, int fd) override;
    bool isOpenFile(const std::string& url, int fd) const override;
    size_t openFileCount() const;

protected:
    std::atomic<bool> cancelled_{false};

private:
    std::atomic<uint64_t> speedLimit_{0};
    std::atomic<int> retryTime_{kDefaultRetryTime};
    TlsCheck tlsCheck_;
    mutable std::mutex mutex_;
    std::map<std::string, int> openFiles_;
    ProgressFunction callback_;
};

}  // namespace Ostrel
