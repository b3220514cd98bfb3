#include "ui/room/transtaskitem.h"

#include <QGridLayout>

#include "core/ironsender.h"
#include "core/recptkeylistener.h"
#include "db/historymanager.h"
#include "task/transtasktype.h"
#include "ui/room/bottombartranstask.h"
#include "ui/room/cardcolors.h"
#include "ui/room/cardrelayout.h"
#include "ui/room/cardfilelist.h"
#include "ui/share/daylinklinkurl.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/room/middlebartranstask.h"
#include "ui/room/sharelinkrecvarrow.h"
#include "ui/room/timebar.h"
#include "ui/room/transtaskcoreitem.h"

TransTaskItem::TransTaskItem(const QString& devID, int taskType, const TransFileStateList& list, QWidget* parent,
                             bool inShareView)
    : CustomItem(parent), devId_(devID), type_(taskType), time_(QDateTime::currentDateTime())
{
    connect(RecptKeyListener::instance(), &RecptKeyListener::sendSigRecvDoneKey, this,
            &TransTaskItem::recvSigRecvDoneKey);
    core_ = new TransTaskCoreItem(taskType, list, this);
    connect(core_->bottomBar(), &BottomBarTransTask::pausePushed, this, [this] { emit userCancel(false); });
    connect(core_->fileList(), &CardFileList::heightChanged, this, [this] { relayoutCard(this, core_->fileList()); });

    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    auto* time = new TimeBar(time_, 10, CardColors::isSend(taskType) ? Qt::AlignRight : Qt::AlignLeft, this);
    if (inShareView && taskType == TransTaskType::SEND_UPLOAD) {
        grid->setContentsMargins(14, 8, 14, 0);
        grid->addWidget(core_, 0, 0);
        grid->addWidget(time, 1, 0);
    } else {
        grid->setContentsMargins(14, 8, 14, 8);
        const bool send = CardColors::isSend(taskType);
        grid->addItem(new QSpacerItem(125, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, send ? 0 : 2);
        grid->addWidget(time, 0, 1);
        grid->addWidget(core_, 0, send ? 2 : 0);
        grid->setColumnStretch(send ? 2 : 0, 1);
    }
    if (taskType == TransTaskType::RECV_UPLOAD) {
        auto* arrow = new ShareLinkRecvArrow(core_);
        arrow->move(0, 0);
        arrow->raise();
    }
    IronSender::instance()->send();
}

TransTaskItem::~TransTaskItem()
{
    if (question_)
        question_->answer(0);
}

const TransFileStateList& TransTaskItem::getStateList() const { return core_->stateList(); }

QByteArray TransTaskItem::getThumbBytes() const { return core_->thumbBytes(); }

void TransTaskItem::sendState(const TransFileState& state) { core_->setState(state); }

void TransTaskItem::sendDirectEncrypted(bool encrypted) { core_->setDirectEncrypted(encrypted); }

void TransTaskItem::sendFinish(int finishDetail)
{
    if (question_)
        question_->answer(0);
    core_->finish(finishDetail, selfCancel_);
    relayoutCard(this, core_->fileList());
}

void TransTaskItem::sendCancel(bool selfCancel) { selfCancel_ = selfCancel; }

void TransTaskItem::sendLinkUrl(const QString& url)
{
    if (DaylinkLinkURL* link = core_->middleBar()->link())
        link->updateLinkUrl(url);
}

bool TransTaskItem::askToCancel()
{
    if (question_)
        return false;
    // The card may be removed while the question is open (the transfer ended meanwhile).
    QPointer<TransTaskItem> self(this);
    const bool yes = CustomPopUpWidget::askTracked(tr("Do You Want To Stop The File Transfer?"), question_);
    return yes && self;
}

void TransTaskItem::cancel() { emit userCancel(true); }

void TransTaskItem::recvSigRecvDoneKey(const QString& key)
{
    if (!key_.isEmpty() && key == key_)
        received_ = true;
}

void TransTaskItem::flushReceivedKey()
{
    if (received_ && !key_.isEmpty())
        HistoryManager::instance()->updateReceived(key_, true, QDateTime::currentDateTime());
}
