#include "CliUploadTask.h"

CliUploadTask::CliUploadTask(const std::vector<std::wstring>& paths, Mode mode, unsigned long rateLimit)
    : UploadTask(paths, mode)
{
    setTransferSpeedLimit(rateLimit);
}

CliUploadTask::~CliUploadTask() { stopRun(); }

bool CliUploadTask::transferFile(Ostrel::Transfer& channel, const std::string& url, const FileStateEx& record,
                                 unsigned long offset)
{
    tap_.noteStart(&record, offset);
    return UploadTask::transferFile(channel, url, record, offset);
}

std::string CliUploadTask::finalRoute() const { return relayCarried() ? "relay" : "direct"; }
