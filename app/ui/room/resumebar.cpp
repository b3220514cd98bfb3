/*
 * Gives a failed or paused history entry a way to start again: a label counting down the key's
 * remaining time and a button labelled by type. A click either sends the stored files again under
 * the stored key or resumes a receive, and busy_ blocks repeat clicks. The first of beginTrans or
 * endTrans lowers the cover and emits replaced, once. error restores the bar. A resume broadcast
 * for the same key and peer refreshes the expiry and, for a peer-cancelled hybrid receive from a
 * device MyDevListManager contains, retries silently.
 */
#include "ui/room/resumebar.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include "core/mydevlistmanager.h"
#include "core/recptkeylistener.h"
#include "ui/receive/recvfolderchecker.h"
#include "db/historymanager.h"
#include "ui/room/cardtextbutton.h"
#include "ui/room/exptimetext.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"
#include "ui/send/pushcommentwidget.h"
#include "ui/receive/receiveinvoker.h"
#include "ui/receive/receiver.h"
#include "ui/send/sender.h"
#include "ui/send/sendinvoker.h"
#include "ui/slavestateprovider.h"

namespace {
// Uploads read "Reupload", hybrid sends "Resend", and every other type "Resume".
QString buttonTextFor(int type)
{
    switch (type) {
    case TransTaskType::SEND_UPLOAD: return ResumeBar::tr("Reupload");
    case TransTaskType::SEND_HYBRID: return ResumeBar::tr("Resend");
    default: return ResumeBar::tr("Resume");
    }
}
}  // namespace

ResumeBar::ResumeBar(const HistoryContain& entry, QWidget* parent)
    : QWidget(parent),
      id_(entry.getID()),
      type_(entry.getTransTaskType().getType()),
      result_(entry.getResult()),
      key_(entry.getKeyInfo().getKey()),
      peerDev_(entry.getPeerDev()),
      comment_(entry.getComment()),
      expTime_(entry.getKeyInfo().getExpTime()),
      refreshed_(entry.getKeyInfo().isRefreshed()),
      thumb_(entry.getMainThumb())
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    exp_ = new QLabel(this);
    exp_->setFont(ScaledFont::note());
    exp_->setStyleSheet(Palette::sheet("color: @secondaryText;"));
    exp_->setContentsMargins(0, 0, 7, 8);
    exp_->setAlignment(Qt::AlignBottom);
    layout->addWidget(exp_, 0, Qt::AlignBottom);
    QColor normal = Palette::receiveType(), hover = Palette::receiveTypeHover();
    if (type_ == TransTaskType::SEND_UPLOAD) {
        normal = Palette::uploadType();
        hover = Palette::uploadTypeHover();
    } else if (type_ == TransTaskType::SEND_HYBRID) {
        normal = Palette::sendType();
        hover = Palette::sendTypeHover();
    }
    button_ = new CardTextButton(buttonTextFor(type_), 12, normal, hover, this);
    button_->setObjectName("resumeButton");
    connect(button_, &QPushButton::clicked, this, &ResumeBar::pushed);
    layout->addWidget(button_, 0, Qt::AlignVCenter);

    timer_ = new QTimer(this);
    timer_->setInterval(60000);
    connect(timer_, &QTimer::timeout, this, &ResumeBar::expUpdate);
    exp_->setText(ExpTimeText::text(remainSec()));
    // An already expired key shows its text without a button, and never starts the timer or
    // listens for resume broadcasts.
    if (remainSec() > 0) {
        timer_->start();
        connect(RecptKeyListener::instance(), &RecptKeyListener::sendSigResume, this, &ResumeBar::recvSigResume);
    } else {
        button_->hide();
    }
    // This check runs after the expiry check and hides both controls even when the key is live.
    if (hiddenForPeerPause()) {
        button_->hide();
        exp_->hide();
    }
}

bool ResumeBar::hiddenForPeerPause() const
{
    // A hybrid receive cancelled by the peer keeps its controls hidden until its key is marked
    // refreshed.
    return type_ == TransTaskType::RECV_HYBRID && !refreshed_ && result_ == HistoryContain::RESULT_PEER_CANCEL;
}

QString ResumeBar::expText() const { return exp_->text(); }
bool ResumeBar::isExpVisible() const { return !exp_->isHidden(); }
bool ResumeBar::isButtonVisible() const { return !button_->isHidden(); }
QString ResumeBar::buttonText() const { return button_->textShown(); }

void ResumeBar::expUpdate()
{
    const qint64 left = remainSec();
    exp_->setText(ExpTimeText::text(left));
    // Once nothing remains the countdown stops and the button goes, though the text stays.
    if (left < 1) {
        timer_->stop();
        button_->hide();
    }
}

void ResumeBar::pushed()
{
    // busy_ blocks clicks while an attempt is under way; done_ blocks them after the card has been
    // replaced.
    if (busy_ || done_)
        return;
    busy_ = true;
    // Types with no branch here clear busy_ again, so the click does nothing.
    if (type_ == TransTaskType::SEND_UPLOAD || type_ == TransTaskType::SEND_HYBRID)
        resend();
    else if (type_ == TransTaskType::RECV_UPLOAD || type_ == TransTaskType::RECV_HYBRID)
        resumeReceive();
    else
        busy_ = false;
}

// Clears busy_ so the user can try again. An automatic retry sets quiet_, which this consumes and
// which suppresses the pop-up.
void ResumeBar::fail(const QString& text)
{
    busy_ = false;
    const bool quiet = quiet_;
    quiet_ = false;
    if (!quiet)
        CustomPopUpWidget::ask(text, CustomPopUpWidget::CloseOnly);
}

void ResumeBar::resend()
{
    const TransFileStateList stored = HistoryManager::instance()->readFileStateList(id_);
    if (stored.count() == 0)
        return fail(tr("No File Information To Resend"));
    // The files go again from scratch, and only as they were: a changed file would reach the
    // other side under the old key as something it was never offered.
    TransFileStateList files;
    for (int i = 0; i < stored.count(); ++i) {
        const TransFileState s = stored.getAt(i);
        const QFileInfo info(s.getPath());
        // Each stored file must still exist at its recorded size. One 10,240-byte file now at
        // 10,000 bytes aborts the whole resend.
        if (!info.isFile() || info.size() != s.getFileSize())
            return fail(tr("The Action Can't Be Completed Because The Files Are Deleted Or Changed."));
        files.add(TransFileState(s.getHashKey(), s.getPath(), s.getName(), s.getFileSize(), 0, 0));
    }
    // The key is checked only after the files, so missing files are reported first.
    if (key_.isEmpty())
        return fail(tr("No Key To Resume"));
    Sender* sender = nullptr;
    if (type_ == TransTaskType::SEND_HYBRID) {
        // Hybrid sends ask for a fresh comment first; cancelling clears busy_ with no pop-up.
        PushCommentWidget dialog(peerDev_, this);
        dialog.exec();
        if (!dialog.getResult()) {
            busy_ = false;
            return;
        }
        sender = SendInvoker::instance()->create(peerDev_, dialog.comment(), files, key_);
    } else {
        // Uploads reuse the stored comment instead of asking.
        sender = SendInvoker::instance()->create(files, true, key_);
        sender->setComment(comment_);
    }
    sender->setSigRecver(this);
    // The cover goes up only once a transfer is really created; every earlier exit leaves it down.
    emit loading(true);
    sender->run();
}

void ResumeBar::resumeReceive()
{
    if (key_.isEmpty())
        return fail(tr("No key to resume"));
    // A failed folder check clears busy_ without a pop-up from this bar.
    if (!RecvFolderChecker::instance()->check()) {
        busy_ = false;
        return;
    }
    Receiver* receiver = nullptr;
    // Hybrid receives get the peer, the stored file states, the comment and the thumbnail; uploads
    // are created from the key alone.
    if (type_ == TransTaskType::RECV_HYBRID) {
        receiver = ReceiveInvoker::instance()->create(key_, comment_);
        receiver->setDevID(peerDev_);
        receiver->setTransStateList(HistoryManager::instance()->readFileStateList(id_));
        receiver->setMainThumb(thumb_);
    } else {
        receiver = ReceiveInvoker::instance()->create(key_);
    }
    receiver->setKeyExpiry(expTime_);
    receiver->setSigRecver(this);
    emit loading(true);
    receiver->run();
}

void ResumeBar::beginTrans() { finishOnce(); }

void ResumeBar::endTrans() { finishOnce(); }

// Whichever of beginTrans or endTrans comes first lowers the cover and retires the card. done_
// turns later calls, including error, into no-ops.
void ResumeBar::finishOnce()
{
    if (done_)
        return;
    done_ = true;
    emit loading(false);
    emit replaced();
}

void ResumeBar::error(const QString& text)
{
    if (done_)
        return;
    const bool quiet = quiet_;
    quiet_ = false;
    // A failed attempt clears the refreshed flag in both the store and memory, so a peer-cancelled
    // hybrid receive hides its controls again until the next resume broadcast.
    HistoryManager::instance()->updateRefreshed(id_, false);
    refreshed_ = false;
    SlaveStateProvider::instance()->update(peerDev_);
    if (hiddenForPeerPause()) {
        button_->hide();
        exp_->hide();
    }
    emit loading(false);
    if (!quiet)
        CustomPopUpWidget::ask(text, CustomPopUpWidget::CloseOnly);
    busy_ = false;
}

void ResumeBar::recvSigResume(const QString& key, const QString& peerDevId, const QString& comment,
                              const QDateTime& expTime)
{
    // Only a broadcast with a matching key and peer, for an unfinished hybrid receive whose key is
    // still live, is taken.
    if (key != key_ || peerDevId != peerDev_ || type_ != TransTaskType::RECV_HYBRID ||
        result_ == HistoryContain::RESULT_SUCCESS || remainSec() < 1)
        return;
    expTime_ = expTime;
    comment_ = comment;
    // The broadcast's new expiry may already have passed, so remaining time is checked again
    // before anything is shown.
    if (remainSec() > 0) {
        exp_->setText(ExpTimeText::text(remainSec()));
        exp_->show();
        button_->show();
        if (!timer_->isActive())
            timer_->start();
    }
    // The refreshed state is read back from the store rather than assumed from the broadcast.
    refreshed_ = HistoryManager::instance()->readKeyInfo(id_).isRefreshed();
    if (MyDevListManager::instance()->isContain(peerDevId) && result_ == HistoryContain::RESULT_PEER_CANCEL &&
        refreshed_) {
        // The retry is deferred to the event loop so it does not run inside the signal delivery.
        // quiet_ silences a failure, and pushed still refuses while busy_ or done_ is set.
        QTimer::singleShot(0, this, [this] {
            quiet_ = true;
            pushed();
        });
    }
}
