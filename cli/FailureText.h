#pragma once

#include <string>

#include "TaskRunner.h"
#include "ostrel/TransferTask.h"

// Turns the end of a task into one plain sentence naming the cause.
namespace FailureText {

struct Situation {
    bool receiving = false;
    std::string key;
    std::string folder;  // receive folder
    std::string apiUrl;
    bool listed = false;       // the file list was known
    bool moving = false;       // bytes had started to move
    size_t partialFiles = 0;   // temporary files holding received bytes, kept for a resume
    bool upload = false;       // the key's files travel through the service's relay
    uint64_t spaceNeeded = 0;  // bytes the files still need on the receive folder's disk; 0 unknown
};

// Reasons shared by every task: the service, the application key, the credentials.
std::string common(const TaskRunner::Result& result, const std::string& apiUrl);
// The reason a send or receive failed.
std::string transfer(const TaskRunner::Result& result, const Situation& situation);
// After a successful transfer: a warning on standard error when the service never heard of the end.
void warnIfUnreported(Ostrel::TransferTask& task, const std::string& apiUrl);

}  // namespace FailureText
