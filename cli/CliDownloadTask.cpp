/*
 * Sets up the library receive task with the name selection, the pattern and the rate limit when it
 * is built, and notes each file's start offset in the tap before the base class moves the file.
 */
#include "CliDownloadTask.h"

CliDownloadTask::CliDownloadTask(const std::wstring& key, const std::wstring& directory,
                                 const std::vector<std::wstring>& selected, const std::wstring& pattern,
                                 unsigned long rateLimit)
    : DownloadTask(key, directory)
{
    setSelection(selected, pattern);
    setTransferSpeedLimit(rateLimit);
}

// Stopped here rather than in the base destructor, because tap_ is destroyed before the base part
// and transferFile writes to it.
CliDownloadTask::~CliDownloadTask() { stopRun(); }

bool CliDownloadTask::transferFile(Ostrel::Transfer& channel, const std::string& url, const FileStateEx& record,
                                   unsigned long offset)
{
    tap_.noteStart(&record, offset);
    return DownloadTask::transferFile(channel, url, record, offset);
}

std::string CliDownloadTask::finalRoute() const { return relayCarried() ? "relay" : "direct"; }
