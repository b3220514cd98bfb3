/*
 * Resumes suspended libmicrohttpd connections through a shared ReplyGate. A PendingReply is listed
 * in the gate's waiting set until send() stores its answer once and resumes the connection while
 * the gate is open; the next server call then collects that answer with take(). For a streamed
 * answer, read() suspends the connection whenever its source has nothing new, and wake() resumes
 * it under the same mutex. release() removes the stream from the gate and deletes the heap
 * shared_ptr that libmicrohttpd held.
 */
#include "service/SuspendedAnswer.h"

#include <microhttpd.h>

namespace Service {

PendingReply::PendingReply(std::shared_ptr<ReplyGate> gate, MHD_Connection* connection)
    : gate_(std::move(gate)), connection_(connection)
{
    // No lock is taken here, because the caller already holds the gate's mutex.
    gate_->waiting.insert(this);
}

PendingReply::~PendingReply()
{
    std::lock_guard<std::mutex> lock(gate_->mutex);
    gate_->waiting.erase(this);
}

void PendingReply::send(Response response)
{
    std::lock_guard<std::mutex> lock(gate_->mutex);
    sendLocked(std::move(response));
}

void PendingReply::sendLocked(Response response)
{
    if (sent_)
        return;
    sent_ = true;
    response_ = std::move(response);
    gate_->waiting.erase(this);
    if (gate_->open)
        MHD_resume_connection(connection_);
}

bool PendingReply::take(Response& out)
{
    std::lock_guard<std::mutex> lock(gate_->mutex);
    // The answer is handed over at most once, so a second take() returns false.
    if (!sent_ || taken_)
        return false;
    taken_ = true;
    out = std::move(response_);
    return true;
}

void StreamedAnswer::wake()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (suspended) {
        suspended = false;
        MHD_resume_connection(connection);
    }
}

long StreamedAnswer::read(void* cls, uint64_t position, char* buffer, size_t length)
{
    StreamedAnswer& s = **static_cast<std::shared_ptr<StreamedAnswer>*>(cls);
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.aborted)
        return MHD_CONTENT_READER_END_WITH_ERROR;
    // The source's result has three cases: more than zero is the number of bytes copied, less than
    // zero is an error, and zero means nothing new yet.
    const long n = s.source->read(position, buffer, length);
    if (n > 0)
        return n;
    if (n < 0)
        return MHD_CONTENT_READER_END_WITH_ERROR;
    // Nothing new yet. A wake can only come after this (it needs the lock), so it finds the
    // connection suspended and resumes it.
    s.suspended = true;
    MHD_suspend_connection(s.connection);
    return 0;
}

void StreamedAnswer::release(void* cls)
{
    auto* holder = static_cast<std::shared_ptr<StreamedAnswer>*>(cls);
    // The gate may already be gone, and then there is no set left to leave.
    if (auto gate = (*holder)->gate.lock()) {
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->streams.erase(*holder);
    }
    delete holder;
}

}  // namespace Service
