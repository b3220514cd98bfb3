#pragma once

#include <string>

#include "service/HttpTypes.h"
#include "service/KeyRecord.h"
#include "service/ServiceContext.h"

namespace Service {

class PushHub;
class Relay;

// The web side of a key's link, for any browser without the application:
//   GET /link/TOKEN              the page with the files, folders kept
//   GET /link/TOKEN/INDEX/NAME   one file, with single byte ranges
//   GET /link/TOKEN/all.zip      every file as one ZIP made while it is sent
// Files can be fetched once the relay holds all of them. A complete download counts as a receipt
// for the sender, as the application's receives do.
class LinkPages {
public:
    LinkPages(ServiceContext& context, PushHub& push, Relay& relay) : ctx_(context), push_(push), relay_(relay) {}

    Response handle(const Request& request);

private:
    Response file(const Request& request, const KeyRecord& key, size_t index);
    Response zip(const KeyRecord& key);
    // Counts the download and tells the sender once the whole body has gone out.
    void countWhenComplete(Response& r, const KeyRecord& key);

    ServiceContext& ctx_;
    PushHub& push_;
    Relay& relay_;
};

}  // namespace Service
