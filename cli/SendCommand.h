#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ostrel/TransferTask.h"

class CliContext;
class ProgressPrinter;

// trovanti-cli send [--mode direct|upload|hybrid] [--to DEVICE_ID] [--limit-rate RATE] [--keep] PATH...
class SendCommand {
public:
    // What the paths amount to, counted as the send task lists them: regular files, links to files
    // given by name, and no entry for an empty folder.
    struct Shared {
        size_t files = 0;
        size_t folders = 0;
        uint64_t bytes = 0;
    };

    explicit SendCommand(CliContext& context) : context_(context) {}
    int run();

private:
    struct Request {
        std::string target;    // --to
        std::string modeText;  // as the user named it, for the "key" event
        Ostrel::TransferTask::Mode mode = Ostrel::TransferTask::MODE_NONE;
        unsigned long rate = 0;
    };
    class KeyPush;

    static Shared measure(const std::vector<std::string>& paths);

    // The command line as a request; a usage error throws CliOptions::UsageError.
    Request readRequest() const;
    // The PATHs as absolute engine paths; false with the reason for the first one that cannot be sent.
    bool checkPaths(std::vector<std::wstring>& paths, std::string& reason) const;
    // The key's event and lines: what is shared, the command for the other device, the link.
    void announceKey(ProgressPrinter& printer, const Request& request, const std::wstring& key, const Shared& shared,
                     const std::string& link, int validity) const;
    int send(const Request& request, const std::vector<std::wstring>& paths, ProgressPrinter& printer);
    // After Ctrl-C: an upload's partial bytes are removed from the service unless --keep.
    int cancelled(const Request& request, const std::string& key, ProgressPrinter& printer);
    // Withdraws the key (and its relayed bytes); false when the service did not confirm in time.
    bool dropKey(const std::string& key);

    CliContext& context_;
};
