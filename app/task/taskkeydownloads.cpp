/*
 * Wraps the engine's key-downloads task for the record's key. When the task finishes successfully,
 * it reads the download count and sends it through its repeater.
 */
#include "task/taskkeydownloads.h"

#include "ostrel/KeyDownloadsTask.h"
#include "task/engine.h"
#include "task/repeaterkeydownloads.h"
#include "task/taskvalue.h"

TaskKeyDownloads::TaskKeyDownloads(const ParamKeyDownloads& param, QObject* receiver)
    : TaskBase(param, receiver, new RepeaterKeyDownloads(receiver))
{
}

void TaskKeyDownloads::start()
{
    getRepeater()->connect();
    const auto& param = static_cast<const ParamKeyDownloads&>(*getParam());
    launch(engine().newKeyDownloads(param.getKey().toStdWString()), &option_);
}

void TaskKeyDownloads::callback(int state, int detail, const void* data)
{
    // The base handling runs first, so the count follows the event that reported success.
    TaskBase::callback(state, detail, data);
    int count = 0;
    // No count is sent if the finish is not a success or if the read fails, so the 0 default is
    // never sent.
    if (isSuccess(state, detail) &&
        readTaskValue(getOstrelTask(), Ostrel::KeyDownloadsTask::VALUE_DOWNLOAD_COUNT, count))
        static_cast<RepeaterKeyDownloads*>(getRepeater())->sendDownloadCount(count);
}
