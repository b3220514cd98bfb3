/*
 * Wraps the engine's download task for a key taken from the record. Besides the base handling, it
 * watches for the preparing event that reports an updated key. It then reads the transfer's mode,
 * key and expiry from the engine task and sends them through the download repeater.
 */
#include "task/taskdownload.h"

#include <string>

#include "ostrel/DownloadTask.h"
#include "task/engine.h"
#include "task/repeaterdownload.h"
#include "task/taskvalue.h"

TaskDownload::TaskDownload(const ParamDownload& param, QObject* receiver)
    : TaskTransfer(param, receiver, new RepeaterDownload(receiver))
{
}

void TaskDownload::start()
{
    getRepeater()->connect();
    const auto& param = static_cast<const ParamDownload&>(*getParam());
    launch(engine().newDownload(param.getKey(), std::wstring()), &option_);
}

void TaskDownload::callback(int state, int detail, const void* data)
{
    TaskTransfer::callback(state, detail, data);
    // The base handling runs first, so the event is logged and forwarded before the key details
    // follow it.
    if (state == Ostrel::TransferTask::STATE_PREPARING && detail == Ostrel::TransferTask::PREPARING_UPDATED_KEY)
        sendKeyDetails();
}

// Each value starts at a default (MODE_NONE, an empty key, expiry 0) before its read. The mode
// goes out as the task type, and the key goes out together with its expiry.
void TaskDownload::sendKeyDetails()
{
    auto* repeater = static_cast<RepeaterDownload*>(getRepeater());
    Ostrel::TransferTask::Mode mode = Ostrel::TransferTask::MODE_NONE;
    readTaskValue(getOstrelTask(), Ostrel::TransferTask::VALUE_MODE, mode);
    repeater->sendTaskType(mode);
    std::wstring key;
    readTaskValue(getOstrelTask(), Ostrel::TransferTask::VALUE_KEY, key);
    int expiry = 0;
    readTaskValue(getOstrelTask(), Ostrel::TransferTask::VALUE_EXPIRES_TIME, expiry);
    repeater->sendKeyInfo(key, expiry);
}

// Reads the terms link from the current engine task; the link starts empty before the read.
QString TaskDownload::getLinkSharingTermsUrl() const
{
    std::string url;
    readTaskValue(getOstrelTask(), Ostrel::DownloadTask::VALUE_TERMS_URL, url);
    return QString::fromStdString(url);
}
