#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Ostrel {

class TransferInfo;

// The analytics of one transfer: an error as it happens, and at the end what moved (count, size,
// file types), how fast, by which route and over which network.
class TransferSummary {
public:
    struct File {
        std::wstring name;
        unsigned long size = 0;
    };

    explicit TransferSummary(std::string category) : category_(std::move(category)) {}

    // `errorName` is the detail's name, as stateToString gives it.
    void reportError(std::string errorName) const;
    // `finishDetail` is FINISHED_SUCCESS, FINISHED_CANCEL or FINISHED_ERROR; `session` the one that
    // carried the bytes. The detailed record goes out only when `detailed` (a file server was known).
    void reportFinish(int finishDetail, const std::vector<File>& files, const TransferInfo& session,
                      bool detailed) const;

private:
    std::string category_;
};

// Rounds to one significant decimal digit, half up (1234 -> 1000, 1500 -> 2000, 87 -> 90).
long roundFileSize(unsigned long value);

}  // namespace Ostrel
