/*
 * Wraps a history card with its time stamp, its corner marks and, in the share view, a sharing
 * panel, and carries out removal and replacement. The constructor copies what later decisions need
 * out of the HistoryContain, so nothing reads the entry again. Removal asks first. Through
 * revokesKey it may then run a key-deletion task before dropping the stored row and the widget and
 * refreshing room state. replaced() does the same without asking, once a ResumeBar's new transfer
 * has started. An unreceived hybrid send with a live key listens for the receipt broadcast so that
 * revokesKey stops revoking.
 */
#include "ui/room/loadhistoryitem.h"

#include <QGridLayout>
#include <QTimer>

#include "core/recptkeylistener.h"
#include "db/historymanager.h"
#include "task/paramdelkey.h"
#include "task/taskmanager.h"
#include "ui/room/bottombarhistory.h"
#include "ui/room/cardcolors.h"
#include "ui/room/cardrelayout.h"
#include "ui/room/historyfilestatlist.h"
#include "ui/room/historyoutcome.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/room/loadhistorycoreitem.h"
#include "ui/room/resumebar.h"
#include "ui/room/sharelinkrecvarrow.h"
#include "ui/share/sharelinkselect.h"
#include "ui/share/sharepane.h"
#include "ui/slavestateprovider.h"
#include "ui/room/rooms.h"
#include "ui/room/timebar.h"
#include "ui/room/topbarhistory.h"
#include "ui/room/warning.h"

LoadHistoryItem::LoadHistoryItem(const HistoryContain& entry, QWidget* parent, bool inShareView)
    : CustomItem(parent),
      id_(entry.getID()),
      key_(entry.getKeyInfo().getKey()),
      time_(entry.getTime()),
      expTime_(entry.getKeyInfo().getExpTime()),
      peerDev_(entry.getPeerDev()),
      type_(entry.getTransTaskType().getType()),
      result_(entry.getResult()),
      linkUrl_(entry.getKeyInfo().getUrl()),
      received_(entry.getReceived()),
      inShareView_(inShareView)
{
    core_ = new LoadHistoryCoreItem(entry, inShareView, this);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    const bool send = CardColors::isSend(type_);
    auto* time = new TimeBar(time_, 11, send ? Qt::AlignRight : Qt::AlignLeft, this);
    // Share-view uploads put the time under the card. Elsewhere a fixed 125-wide spacer, the time
    // and the card share one row, mirrored by direction: sends have the spacer on the left and the
    // card on the right, receives the reverse. Only the card's column stretches.
    if (inShareView && type_ == TransTaskType::SEND_UPLOAD) {
        grid->setContentsMargins(14, 8, 14, 0);
        grid->addWidget(core_, 0, 0);
        grid->addWidget(time, 1, 0);
    } else {
        grid->setContentsMargins(14, 8, 14, 8);
        grid->addItem(new QSpacerItem(125, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, send ? 0 : 2);
        grid->addWidget(time, 0, 1);
        grid->addWidget(core_, 0, send ? 2 : 0);
        grid->setColumnStretch(send ? 2 : 0, 1);
    }
    // Both marks sit on the card's own top-left corner, over its bands.
    if (type_ == TransTaskType::RECV_UPLOAD) {
        auto* arrow = new ShareLinkRecvArrow(core_);
        arrow->move(0, 0);
        arrow->raise();
    }
    // Every entry gets a Warning, created and raised after the arrow, so at the shared corner it
    // sits above the arrow.
    warning_ = new Warning(entry, core_);
    warning_->move(0, 0);
    warning_->raise();
    // Only a successful upload in the share view gets the panel; for every other card shareSelect_
    // stays null and shareLinkPushed just emits the link.
    if (inShareView && type_ == TransTaskType::SEND_UPLOAD && HistoryOutcome::isSuccess(result_)) {
        // Over the card, hidden until the share button slides it in.
        shareSelect_ = new ShareLinkSelect(this);
        shareSelect_->setLinkUrl(linkUrl_);
    }

    connect(core_->topBar(), &TopBarHistory::removePushed, this, &LoadHistoryItem::removePushed);
    connect(core_->topBar(), &TopBarHistory::shareLinkPushed, this, &LoadHistoryItem::shareLinkPushed);
    connect(core_->fileList(), &CardFileList::heightChanged, this, [this] { relayoutCard(this, core_->fileList()); });
    // The bottom bar may have no resume bar, hence the null check. Its loading signal drives the
    // card's cover, and its replaced signal retires this card.
    if (ResumeBar* resume = core_->bottomBar()->resumeBar()) {
        connect(resume, &ResumeBar::loading, core_, &LoadHistoryCoreItem::setLoading);
        connect(resume, &ResumeBar::replaced, this, &LoadHistoryItem::replaced);
    }
    // Only a live, unreceived hybrid send can still change received_, so every other entry skips
    // the subscription.
    if (type_ == TransTaskType::SEND_HYBRID && !received_ && keyLives())
        connect(RecptKeyListener::instance(), &RecptKeyListener::sendSigRecvDoneKey, this,
                &LoadHistoryItem::recvSigRecvDoneKey);
}

void LoadHistoryItem::shareLinkPushed()
{
    if (shareSelect_) {
        shareSelect_->setLinkUrl(linkUrl_);
        shareSelect_->raise();
        shareSelect_->showSmooth();
    }
    emit sendSigShareLink(linkUrl_);
}

void LoadHistoryItem::recvSigRecvDoneKey(const QString& key)
{
    // An empty key never matches, so an entry without a key is never marked received.
    if (!key.isEmpty() && key == key_)
        received_ = true;
}

bool LoadHistoryItem::revokesKey() const
{
    // There is something to revoke only for a successful entry whose key is non-empty and not yet
    // expired. An upload is revoked only when it is deleted from the share view. A hybrid send is
    // revoked only while the peer has not received it. Every other type gives false.
    if (!HistoryOutcome::isSuccess(result_) || !keyLives() || key_.isEmpty())
        return false;
    if (type_ == TransTaskType::SEND_UPLOAD)
        return inShareView_;
    return type_ == TransTaskType::SEND_HYBRID && !received_;
}

QString LoadHistoryItem::removeQuestion() const
{
    // The upload check comes first so a revoking upload gets the download wording; revoking hybrid
    // sends fall to the second question.
    if (revokesKey() && type_ == TransTaskType::SEND_UPLOAD)
        return tr("Are You Sure You Want To Delete This? If Deleted, It Can No Longer Be Downloaded.");
    if (revokesKey())
        return tr("Are You Sure You Want To Delete This? If Deleted, The Other Party Cannot Download It.");
    return tr("Are You Sure You Want To Delete This History?");
}

void LoadHistoryItem::removePushed()
{
    // Only an answer of 1 counts as yes; anything else cancels after the focus is restored.
    const bool yes = CustomPopUpWidget::ask(removeQuestion(), CustomPopUpWidget::YesNo) == 1;
    // The question took the focus from the pop-up this card may be in.
    if (inShareView_ && SharePane::existing())
        SharePane::existing()->restoreFocusState();
    if (!yes)
        return;
    // Decided after the answer: the other side may have taken the files while the box was open.
    if (revokesKey())
        TaskManager::instance()->runTask(ParamDelKey(key_), nullptr);
    // Uploads removed outside the share view go through delRecvShare with the peer; every other
    // case deletes the row by id.
    if (type_ == TransTaskType::SEND_UPLOAD && !inShareView_)
        HistoryManager::instance()->delRecvShare(peerDev_, id_);
    else
        HistoryManager::instance()->del(id_);
    // The peer is held in a local so the state update after remove() does not read the member.
    const QString peer = peerDev_;
    remove();
    // In the share view the update is given an empty device instead of the peer.
    SlaveStateProvider::instance()->update(inShareView_ ? QString() : peer);
    if (Rooms* slave = Rooms::existing())
        slave->refreshDateItem();
}

void LoadHistoryItem::replaced()
{
    // replaced_ makes a second replaced signal a no-op, so the row is not deleted and the card not
    // removed twice.
    if (replaced_)
        return;
    replaced_ = true;
    HistoryManager::instance()->del(id_);
    remove();
    SlaveStateProvider::instance()->update(peerDev_);
}
