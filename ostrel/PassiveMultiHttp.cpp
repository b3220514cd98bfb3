/*
 * Serves a whole queue over the embedded HTTP server in a single wait: a file with a read function
 * is registered for sending, any other for receiving, and all urls are then awaited together.
 */
#include "ostrel/PassiveMultiHttp.h"

#include "ostrel/HttpServer.h"

namespace Ostrel {

bool PassiveMultiHttp::action(unsigned long)
{
    auto forward = [this](const std::string& url, unsigned long position, unsigned long total, EventType kind) {
        progress(url, position, total, kind);
    };
    std::list<std::string> urls;
    for (const FileInfo& file : queue_) {
        if (file.read)
            HttpServer::addSend(file.url, file.offset, file.size, file.read, forward, cancelFlag());
        else
            HttpServer::addRecv(file.url, file.offset, file.size, file.write, forward, cancelFlag());
        urls.push_back(file.url);
    }
    // An empty queue counts as success, since nothing was registered to wait for.
    if (urls.empty())
        return true;
    return HttpServer::waitComplete(urls);
}

}  // namespace Ostrel
