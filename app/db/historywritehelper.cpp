/*
 * Builds a history entry from what a finished send or receive learned and hands it to
 * HistoryManager for storage. The helper holds no state of its own: instance() creates it on first
 * use, and after cleanUp a later call creates a fresh one.
 */
#include "db/historywritehelper.h"

#include "core/globalconfig.h"
#include "db/historymanager.h"
#include "task/paramdownload.h"
#include "task/transinfogroup.h"

HistoryWriteHelper* HistoryWriteHelper::instance_ = nullptr;

HistoryWriteHelper* HistoryWriteHelper::instance()
{
    if (!instance_)
        instance_ = new HistoryWriteHelper();
    return instance_;
}

void HistoryWriteHelper::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

int HistoryWriteHelper::write(const TransInfoGroup& group) const
{
    return HistoryManager::instance()->write(create(group));
}

HistoryContain HistoryWriteHelper::create(const TransInfoGroup& group) const
{
    // The peer device, comment, error code and main thumbnail are copied only when the group
    // reports having them, so the entry keeps its defaults for absent ones; the route is always
    // copied.
    HistoryContain contain(group.getTransTaskType(), convertToResult(group.getFinishState(), group.getSelfCancel()),
                           group.getFileStateList(), group.getStartTime(),
                           HistoryKeyInfo(group.getKey(), group.getLinkUrl(), group.getExpTime(), false));
    if (group.isPeerDevID())
        contain.setPeerDev(group.getPeerDevID());
    if (group.isComment())
        contain.setComment(group.getComment());
    if (group.isErrorState())
        contain.setErrorCode(group.getErrorState());
    contain.setRoute(group.getRoute());
    if (group.isMainThumb())
        contain.setMainThumb(group.getMainThumb());
    // A receive path is stored only when the group's parameters are a ParamDownload. It is read
    // from the global config when the entry is built, not from the group.
    if (dynamic_cast<const ParamDownload*>(group.getParam()))
        contain.setRecvPath(GlobalConfig::instance()->getRecvPath());
    return contain;
}

HistoryContain::TransResult HistoryWriteHelper::convertToResult(int finishState, bool selfCancel)
{
    // selfCancel matters only for 258: (258, true) gives RESULT_SELF_CANCEL, (258, false) gives
    // RESULT_PEER_CANCEL, (259, true) still gives RESULT_FAILED, and an unlisted code such as 0
    // counts as success.
    switch (finishState) {
    case 258: return selfCancel ? HistoryContain::RESULT_SELF_CANCEL : HistoryContain::RESULT_PEER_CANCEL;
    case 259: return HistoryContain::RESULT_FAILED;
    default: return HistoryContain::RESULT_SUCCESS;
    }
}
