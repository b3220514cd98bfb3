#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "TaskRunner.h"
#include "TransferMonitor.h"

class CliContext;
struct KeyDetails;
class ProgressPrinter;

// trovanti-cli receive KEY [-o DIR] [--only NAME]... [--pattern REGEX] [--no-resume] [--overwrite]
//                          [--accept-terms] [--partner-url URL] [--limit-rate RATE]
class ReceiveCommand {
public:
    explicit ReceiveCommand(CliContext& context) : context_(context) {}
    int run();

private:
    struct Request {
        std::string key;
        std::string folder;  // absolute, without a trailing "/"
        std::vector<std::wstring> only;
        std::wstring pattern;
        unsigned long rate = 0;
    };

    // The command line as a request; a usage error throws CliOptions::UsageError.
    Request readRequest() const;
    // The ordinary receive; a partner link share continues in receiveLinkShare with --accept-terms.
    int receiveKey(const Request& request, ProgressPrinter& printer);
    int receiveLinkShare(const Request& request, const std::string& terms, ProgressPrinter& printer);
    // The "files" event and line once the list is known.
    void announceFiles(ProgressPrinter& printer, const void* data, const KeyDetails& details,
                       const std::string& folder) const;
    int failure(const Request& request, const TaskRunner::Result& result, const TransferMonitor::Snapshot& snap,
                size_t partial, bool upload, ProgressPrinter& printer, uint64_t spaceNeeded = 0) const;
    std::string partnerUrl() const;
    // 0, or the failure for names given with --only that the key does not hold.
    int unmatchedSelection(const Request& request, const std::set<std::wstring>& listed,
                           ProgressPrinter& printer) const;

    CliContext& context_;
};
