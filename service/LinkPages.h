#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "service/HttpTypes.h"
#include "service/KeyRecord.h"
#include "service/LinkPage.h"
#include "service/ServiceContext.h"

namespace Service {

class PushHub;
class Relay;

// The web side of a key's link, for any browser without the application:
//   GET /link/TOKEN              the page with the files, folders kept
//   GET /link/TOKEN/INDEX/NAME   one file, with single byte ranges
//   GET /link/TOKEN/all.zip      every file as one stored ZIP, with single byte ranges
// HEAD answers each of them too. Files can be fetched once the relay holds all of them; until then
// the page tells how the upload stands. A complete download counts as a receipt for the sender, as
// the application's receives do.
class LinkPages {
public:
    LinkPages(ServiceContext& context, PushHub& push, Relay& relay) : ctx_(context), push_(push), relay_(relay) {}

    Response handle(const Request& request);

private:
    Response route(const Request& request);
    LinkPage::Status status(const KeyRecord& key) const;
    Response file(const Request& request, const KeyRecord& key, size_t index);
    Response zip(const Request& request, const KeyRecord& key);
    // The CRC-32 of each of the key's files (all on the relay), worked out once; empty when one
    // cannot be read.
    std::vector<uint32_t> checksums(const KeyRecord& key);
    // Counts the download and tells the sender once the whole body has gone out.
    void countWhenComplete(Response& r, const KeyRecord& key);

    ServiceContext& ctx_;
    PushHub& push_;
    Relay& relay_;
    std::mutex checksumMutex_;
    std::map<std::string, std::vector<uint32_t>> checksums_;  // by relay token
};

}  // namespace Service
