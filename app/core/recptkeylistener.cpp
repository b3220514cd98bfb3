/*
 * Runs one push-listener task at a time from a periodic check and turns what that task reports
 * into database rows and screen updates. checkAndRun releases an ended task, then either spends
 * one pending skip or starts a new task. recvSigFinish adds skips after an error; a received key
 * clears the count, and a done key also resets the step. Pushed key info updates the history or a
 * notification and the peer device row, then tells the RoomSink when one is set.
 */
#include "core/recptkeylistener.h"

#include <QTimer>

#include "core/globalconfig.h"
#include "core/log.h"
#include "core/roomsink.h"
#include "db/historymanager.h"
#include "db/notificationsqlmanager.h"
#include "db/peerdevsqlmanager.h"
#include "task/paramquerykey.h"
#include "task/paramrecptkey.h"
#include "task/taskbase.h"
#include "task/taskmanager.h"

RecptKeyListener* RecptKeyListener::instance_ = nullptr;

namespace {
// The skip amount stops growing once it is above this.
constexpr int kSkipAmountLimit = 8;
constexpr int kSkipAmountStep = 3;
}  // namespace

RecptKeyListener* RecptKeyListener::instance()
{
    if (!instance_)
        instance_ = new RecptKeyListener();
    return instance_;
}

void RecptKeyListener::cleanUp()
{
    if (!instance_)
        return;
    delete instance_->timer_;
    instance_->timer_ = nullptr;
    // stop here empties task_, so the destructor's own stop returns at once.
    instance_->stop();
    delete instance_;
    instance_ = nullptr;
}

RecptKeyListener::~RecptKeyListener() { stop(); }

void RecptKeyListener::init(int intervalMs)
{
    // The first check runs now rather than after intervalMs; deleting an earlier timer keeps a
    // second init from running two schedules.
    checkAndRun();
    delete timer_;
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &RecptKeyListener::checkAndRun);
    timer_->start(intervalMs);
}

bool RecptKeyListener::isTimerActive() const { return timer_ && timer_->isActive(); }

void RecptKeyListener::stop()
{
    if (!task_)
        return;
    // The engine's cancel also breaks a long poll the service is holding, so this wait is short.
    task_->cancel();
    task_->wait();
    delete task_;
    task_ = nullptr;
}

void RecptKeyListener::checkAndRun()
{
    // An ended task is released on every check, even one that is then skipped, so currentTask is
    // null while skips remain.
    if (task_ && !task_->isRunning()) {
        task_->wait();
        Log::getLog(Log::Both) << "delete task\n";
        delete task_;
        task_ = nullptr;
    }
    Log::getLog(Log::Both) << "Checking SkipCount. Current SkipCount is " << QString::number(skipCount_) << "\n";
    if (skipCount_ > 0) {
        --skipCount_;
        Log::getLog(Log::Both) << "Skipping Push Sesstion. Remained SkipCount is " << QString::number(skipCount_)
                               << "\n";
        return;
    }
    if (task_)
        return;
    Log::getLog(Log::Both) << "new task\n";
    // Owned here rather than by the task manager: one listener at a time, released when it ends.
    task_ = TaskManager::instance()->createTask(ParamRecptKey(), this);
    // When createTask gives no task, the next check tries again.
    if (task_)
        task_->start();
}

void RecptKeyListener::recvSigFinish(const int& code)
{
    // Only an error result adds skips; after any other result the next check starts a new listener
    // at once.
    if (code != Ostrel::BaseTask::FINISHED_ERROR)
        return;
    skipCount_ += skipAmount_;
    // Worked numbers from kFirstSkipAmount 3: failures add 3, 6, 9, then 9 each time, since the
    // step grows only while the amount is at most kSkipAmountLimit.
    if (skipAmount_ <= kSkipAmountLimit)
        skipAmount_ += kSkipAmountStep;
    Log::getLog(Log::Both) << "Encountered Error State. Incrementing SkipCount. Remained SkipCount is "
                           << QString::number(skipCount_) << " And SkipAmount is " << QString::number(skipAmount_)
                           << "\n";
}

void RecptKeyListener::recvSigError(const int&) {}

void RecptKeyListener::resetSkipCountAndAmount()
{
    Log::getLog(Log::Both) << "Resetting SkipCount And Amount\n";
    skipCount_ = 0;
    skipAmount_ = kFirstSkipAmount;
}

void RecptKeyListener::recvSigRecvKey(const QString& key)
{
    Log::getLog(Log::Both) << "Resetting SkipCount to 0\n";
    // Pending skips end but the step stays where it was; only the done-key path resets both.
    skipCount_ = 0;
    if (key.isEmpty())
        return;
    TaskManager::instance()->runTask(ParamQueryKey(key), this);
}

void RecptKeyListener::recvSigRecptKeyInfo(const RecptKeyInfo& info)
{
    // Everything here came from another device; it is stored and shown as text only.
    if (!info.isValid() || info.getKey().isEmpty() || info.getPeerDevID().isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const QString& peer = info.getPeerDevID();
    // A history entry for the same key and peer is updated and handed to the resume bar instead of
    // raising a notification.
    const HistoryContain entry = HistoryManager::instance()->read(info.getKey(), peer, now);
    if (entry.isValid()) {
        HistoryManager::instance()->update(entry.getID(), info.getComment(), info.getExpTime());
        emit sendSigResume(info.getKey(), peer, info.getComment(), info.getExpTime());
    } else {
        notify(info, now);
    }
    // The peer is recorded as listed and gets the comment as its last line whether or not a sink
    // is set.
    PeerDevSQLManager::instance()->insertOrUpdate(peer, PeerDevSQLManager::DEV_LISTED, false);
    PeerDevSQLManager::instance()->updateLastComment(peer, info.getComment());
    if (sink_)
        sink_->updateState(peer);
}

void RecptKeyListener::notify(const RecptKeyInfo& info, const QDateTime& now)
{
    NotificationSQLManager* notes = NotificationSQLManager::instance();
    const QString& peer = info.getPeerDevID();
    const NotificationContain known = notes->read(info.getKey(), peer, now);
    // A repeated push of the same key rewrites the row, and the toast uses the row read back by
    // id, so it shows the stored values.
    if (known.isValid()) {
        notes->update(known.getID(), info.getComment(), info.getExpTime(), now);
        if (sink_)
            sink_->reloadNotification(peer, known.getID());
        const NotificationContain updated = notes->read(known.getID());
        if (sink_ && updated.isValid())
            sink_->showToast(updated);
        return;
    }
    const NotificationContain fresh(info, now);
    const int id = notes->write(fresh);
    // A failed write (-1) leaves nothing to show.
    if (id == -1)
        return;
    if (sink_) {
        sink_->addNotification(peer, id);
        sink_->showToast(NotificationContain(id, info, now));
    }
}

void RecptKeyListener::recvSigRecvDoneKey(const QString& key, const QString& peerDevId)
{
    resetSkipCountAndAmount();
    const QDateTime now = QDateTime::currentDateTime();
    HistoryManager* history = HistoryManager::instance();
    // For a plain key the history entry is marked received and the screens are told; the
    // share-link path below runs only when isShareKey holds.
    if (!history->isShareKey(key, now)) {
        history->updateReceived(key, true, now);
        emit sendSigRecvDoneKey(key);
        return;
    }
    // Without the setting or a peer id, a share key changes nothing beyond the skip reset.
    if (!GlobalConfig::instance()->getAddDeviceShareLinkFlag() || peerDevId.isEmpty())
        return;
    updateShareLinkDev(peerDevId, key);
    if (sink_)
        sink_->addDev(peerDevId);
    const int mainId = history->getMainIDShareKey(key, now);
    if (mainId != -1) {
        const HistoryContain entry = history->read(mainId);
        if (entry.isValid() && sink_) {
            // The room first loads its entries up to the main entry's time, then the main entry is
            // added to that device's room.
            sink_->silentLoad(peerDevId, entry.getTime());
            sink_->addDevHistory(peerDevId, mainId);
        }
    }
    if (sink_)
        sink_->updateState(peerDevId);
}

void RecptKeyListener::updateShareLinkDev(const QString& devId, const QString& key)
{
    resetSkipCountAndAmount();
    PeerDevSQLManager* peers = PeerDevSQLManager::instance();
    // A device only seen nearby becomes a share-link device; a listed one keeps its place
    // unless the user had hidden it.
    const bool onlyIfHidden = peers->getType(devId) != PeerDevSQLManager::DEV_NEARBY;
    peers->insertOrUpdate(devId, PeerDevSQLManager::DEV_SHARELINK, onlyIfHidden);
    const QDateTime now = QDateTime::currentDateTime();
    peers->updateCrateTime(devId, now);
    peers->updateShareLinkKey(devId, key);
    HistoryManager::instance()->insertRecvShareDev(devId, key, now);
}
