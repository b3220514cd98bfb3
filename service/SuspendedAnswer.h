#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include "service/HttpTypes.h"

struct MHD_Connection;

namespace Service {

class PendingReply;
struct StreamedAnswer;

// Every suspended request is listed here until it is answered, and every answer streamed from a
// growing body until it ends, so the server can resume them all before it stops (libmicrohttpd
// refuses to stop with suspended connections).
struct ReplyGate {
    std::mutex mutex;
    bool open = true;
    std::set<PendingReply*> waiting;
    std::set<std::shared_ptr<StreamedAnswer>> streams;
};

// The answer to a request whose handler runs on a worker or waits: sending it resumes the
// suspended connection, whose next call to the server takes the answer.
class PendingReply : public Reply {
public:
    // With the gate's lock held; the caller suspends the connection under the same lock, so no
    // answer can resume it before it is suspended.
    PendingReply(std::shared_ptr<ReplyGate> gate, MHD_Connection* connection);
    ~PendingReply() override;

    void send(Response response) override;
    // With the gate's lock held.
    void sendLocked(Response response);
    // The answer, once sent; false before.
    bool take(Response& out);

private:
    std::shared_ptr<ReplyGate> gate_;
    MHD_Connection* connection_;
    bool sent_ = false;
    bool taken_ = false;
    Response response_;
};

// An answer whose body comes from a BodySource: while the source has nothing new the connection
// is suspended, and the source's wake resumes it.
struct StreamedAnswer {
    std::mutex mutex;
    std::shared_ptr<BodySource> source;
    MHD_Connection* connection = nullptr;
    std::weak_ptr<ReplyGate> gate;
    bool suspended = false;
    bool aborted = false;

    void wake();
    // The content reader and its release, as libmicrohttpd calls them; `cls` holds a
    // shared_ptr<StreamedAnswer>.
    static long read(void* cls, uint64_t position, char* buffer, size_t length);
    static void release(void* cls);
};

}  // namespace Service
