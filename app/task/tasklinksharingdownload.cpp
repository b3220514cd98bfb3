/*
 * Runs the engine's link-sharing download instead of a plain download. The key-details and
 * terms-link handling come unchanged from TaskDownload, and option_ is this class's own.
 */
#include "task/tasklinksharingdownload.h"

#include <string>

#include "ostrel/DownloadLinkSharingTask.h"
#include "task/engine.h"
#include "task/repeaterbase.h"

TaskLinkSharingDownload::TaskLinkSharingDownload(const ParamLinkSharingDownload& param, QObject* receiver)
    : TaskDownload(param, receiver)
{
}

void TaskLinkSharingDownload::start()
{
    getRepeater()->connect();
    const auto& param = static_cast<const ParamLinkSharingDownload&>(*getParam());
    launch(engine().newDownloadLinkSharing(param.getKey(), std::wstring()), &option_);
}
