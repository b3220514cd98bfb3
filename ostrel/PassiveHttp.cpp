/*
 * Carries one file over the embedded HTTP server while the peer makes the requests: send and recv
 * register the url, range and callback with HttpServer, then block in waitComplete until that url
 * is settled.
 */
#include "ostrel/PassiveHttp.h"

#include "ostrel/HttpServer.h"

namespace Ostrel {

Transfer::ProgressFunction PassiveHttp::forwarder()
{
    // The lambda captures this, so the returned function must not outlive the channel.
    return [this](const std::string& url, unsigned long position, unsigned long total, EventType kind) {
        progress(url, position, total, kind);
    };
}

bool PassiveHttp::send(const std::string& url, unsigned long offset, unsigned long size, const ReadFunction& read)
{
    HttpServer::addSend(url, offset, size, read, forwarder(), cancelFlag());
    return HttpServer::waitComplete({url});
}

bool PassiveHttp::recv(const std::string& url, unsigned long offset, unsigned long size, const WriteFunction& write)
{
    HttpServer::addRecv(url, offset, size, write, forwarder(), cancelFlag());
    return HttpServer::waitComplete({url});
}

}  // namespace Ostrel
