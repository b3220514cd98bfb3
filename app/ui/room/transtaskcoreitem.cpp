/*
 * A running transfer's card: four stacked bands (title, summary with thumbnail and totals, a
 * collapsible per-file list, rate and route) with a cover laid over them in the same grid cell.
 * Each progress event enters through setState. setState updates the card's own copy of the file
 * list and any row already built, then has refreshMiddle recompute batch totals, rate and time
 * left at most once per 200 ms. Per-file rows are created only when the list is expanded, a few
 * per event-loop turn. finish stamps every file's final state, stops both timers, refreshes once
 * more and shows the cover loading; setState is ignored afterwards.
 */
#include "ui/room/transtaskcoreitem.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "common/BatchTotals.h"
#include "db/thumbnailprovider.h"
#include "task/taskdetail.h"
#include "ui/kit/palette.h"
#include "ui/room/bottombartranstask.h"
#include "ui/room/cardcover.h"
#include "ui/room/cardfilelist.h"
#include "ui/room/filestatitem.h"
#include "ui/room/mainthumb.h"
#include "ui/room/middlebartranstask.h"
#include "ui/room/routetext.h"
#include "ui/room/topbartranstask.h"
#include "ui/room/totalfileinfo.h"
#include "ui/room/totalprogress.h"

namespace {
// Minimum gap between two refreshes of the totals; setState calls in between are folded into one
// timer-driven refresh.
const int kRefreshMs = 200;
// No byte for this long: the rate shown would be a stale one.
const int kStallMs = 3000;
const int kRowsPerTurn = 10;

// Treats every state from STAT_SERVER through STAT_PASSIVE inclusive as moving, so it relies on
// their numeric order.
bool isMoving(int s) { return s >= TransFileState::STAT_SERVER && s <= TransFileState::STAT_PASSIVE; }
}  // namespace

TransTaskCoreItem::TransTaskCoreItem(int taskType, const TransFileStateList& list, QWidget* parent)
    : QFrame(parent), type_(taskType), list_(list)
{
    setObjectName("transTaskCore");
    setStyleSheet(Palette::sheet("#transTaskCore { background: @surface; border: 1px solid @cardFrame; }"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setSpacing(0);
    auto* bands = new QVBoxLayout();
    bands->setSpacing(0);
    top_ = new TopBarTransTask(taskType, this);
    middle_ = new MiddleBarTransTask(taskType, list.count(), this);
    files_ = new CardFileList(this);
    bottom_ = new BottomBarTransTask(taskType, this);
    bands->addWidget(top_);
    bands->addWidget(middle_);
    bands->addWidget(files_);
    bands->addWidget(bottom_);
    grid->addLayout(bands, 0, 0);
    // Created after the bands and placed in the same cell, so it lies on top of them.
    cover_ = new CardCover(this);
    grid->addWidget(cover_, 0, 0);

    refreshTimer_ = new QTimer(this);
    // Single-shot, and setState starts it only when none is pending, so at most one deferred
    // refresh waits at a time.
    refreshTimer_->setSingleShot(true);
    stallTimer_ = new QTimer(this);
    stallTimer_->setSingleShot(true);
    // If no event arrives for kStallMs, this refresh fires anyway so the stalled state can show.
    connect(stallTimer_, &QTimer::timeout, this, &TransTaskCoreItem::refreshMiddle);
    connect(refreshTimer_, &QTimer::timeout, this, &TransTaskCoreItem::refreshMiddle);
    connect(middle_->thumb(), &MainThumb::toggled, this, &TransTaskCoreItem::expand);
    // Any user action on the list's scrollbar stops automatic scrolling to the next unfinished
    // file for the rest of the card's life.
    connect(files_->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { userScrolled_ = true; });
    // An initial refresh fills the bands from the list as given, before any event.
    refreshMiddle();
}

// Null while that row has not been built yet.
FileStatItem* TransTaskCoreItem::row(int index) const { return qobject_cast<FileStatItem*>(files_->getAt(index)); }

int TransTaskCoreItem::finalState(int current, int finishDetail, bool selfCancel)
{
    // A file that already finished stays finished whatever the detail; under a cancel, only the
    // unfinished files become canceled.
    if (current == TransFileState::STAT_FINISHED || finishDetail == TaskDetail::Success)
        return TransFileState::STAT_FINISHED;
    if (finishDetail == TaskDetail::Cancelled)
        return selfCancel ? FileStatItem::STAT_SELF_CANCELED : FileStatItem::STAT_CANCELED;
    // Any detail other than success or cancel marks the unfinished files as failed.
    return FileStatItem::STAT_FAILED;
}

void TransTaskCoreItem::setState(const TransFileState& state)
{
    // States for files not in this card's list, or arriving after finish, are dropped.
    const int index = list_.getIndex(state);
    if (index < 0 || finished_)
        return;
    // The previous state is copied because it is needed after the update to detect the change to
    // finished.
    const TransFileState before = list_.getAt(index);
    if (isMoving(state.getTransState())) {
        // Bytes a file held before it first moved were there from an earlier run.
        if (!startOffsets_.contains(state.getHashKey()))
            startOffsets_.insert(state.getHashKey(), before.getTransSize());
        // Records which route states have appeared, for the route text in the bottom band.
        route_.see(state.getTransState());
    }
    list_.update(state);
    if (FileStatItem* item = row(index))
        item->setState(state);
    // Only the first change to finished tries a thumbnail and moves the list on; repeated finished
    // events do not.
    if (state.getTransState() == TransFileState::STAT_FINISHED && before.getTransState() != state.getTransState()) {
        findThumb(state);
        scrollToNext();
    }
    // For example, an event 50 ms after the last refresh schedules one in 150 ms instead of
    // refreshing now; further events before then only update the list.
    if (!lastRefresh_.isValid() || lastRefresh_.elapsed() >= kRefreshMs)
        refreshMiddle();
    else if (!refreshTimer_->isActive())
        refreshTimer_->start(int(kRefreshMs - lastRefresh_.elapsed()));
}

QString TransTaskCoreItem::route() const { return RouteText::text(route_); }

void TransTaskCoreItem::setDirectEncrypted(bool encrypted)
{
    // Told only once bytes moved on the direct route.
    route_.setDirectEncrypted(encrypted);
    refreshMiddle();
}

void TransTaskCoreItem::refreshMiddle()
{
    lastRefresh_.start();
    BatchTotals totals;
    // A file in startOffsets_ has moved in this run; BatchTotals gets its size, bytes held, that
    // flag, the bytes it held before moving and whether it finished, each clamped to at least
    // zero.
    for (int i = 0; i < list_.count(); ++i) {
        const TransFileState s = list_.getAt(i);
        const bool started = startOffsets_.contains(s.getHashKey());
        totals.addFile(quint64(qMax<qint64>(0, s.getFileSize())), quint64(qMax<qint64>(0, s.getTransSize())), started,
                       quint64(qMax<qint64>(0, startOffsets_.value(s.getHashKey()))),
                       s.getTransState() == TransFileState::STAT_FINISHED);
    }
    double timeLeft = -1;
    double rate = 0;
    // lastMove_ restarts only when the moved-byte total changes, so its age is how long no byte
    // has moved.
    if (qint64(totals.movedBytes) != lastMoved_) {
        lastMoved_ = qint64(totals.movedBytes);
        lastMove_.start();
    }
    // lastMoved_ starts at -1, so the first refresh starts lastMove_; a card where nothing has
    // moved also counts as stalled after 3 s, but "Stalled" only shows once some bytes have moved.
    const bool stalled = lastMove_.isValid() && lastMove_.elapsed() >= kStallMs;
    // The estimator is fed only while live, not stalled and with bytes moved; otherwise rate stays
    // 0 and time left stays -1, which shows as dashes.
    if (!finished_ && !stalled && totals.movedBytes > 0) {
        const RateEstimator::Estimate e =
            estimator_.update(RateEstimator::Clock::now(), totals.movedBytes, totals.remaining());
        timeLeft = e.timeLeft;
        rate = e.rate;
    }
    // All bytes present means nothing is left, even when the finish has not yet arrived.
    if (totals.totalBytes > 0 && totals.remaining() == 0)
        timeLeft = 0;
    middle_->progress()->setLive(totals.percent(), timeLeft);
    middle_->fileInfo()->setInfo(int(totals.files), int(totals.filesDone), qint64(totals.totalBytes),
                                 qint64(totals.doneBytes));
    const bool allHere = totals.totalBytes > 0 && totals.remaining() == 0;
    // Every byte is there but the transfer has not ended: it waits for the other side (or the
    // service) to confirm, and says so instead of showing the last rate.
    bottom_->setRateRoute(finished_ || allHere ? 0 : rate, route(),
                          !finished_ && allHere                            ? tr("Waiting For Confirmation")
                          : !finished_ && stalled && totals.movedBytes > 0 ? tr("Stalled")
                                                                           : QString());
    // Re-arms the stall check after every refresh while live, so a quiet transfer still refreshes
    // every kStallMs.
    if (!finished_)
        stallTimer_->start(kStallMs);
}

void TransTaskCoreItem::findThumb(const TransFileState& state)
{
    // Only the first picture file that finishes and decodes supplies the thumbnail.
    if (!thumb_.isNull())
        return;
    if (ThumbnailProvider::getExtType(QFileInfo(state.getName()).suffix()) != ThumbnailProvider::EXT_PICTURE)
        return;
    QImageReader reader(state.getPath());
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Decoding straight to a size that covers 120×120 keeps memory low; for example, a 4000×3000
    // photo is read as 160×120.
    if (full.isValid())
        reader.setScaledSize(full.scaled(QSize(120, 120), Qt::KeepAspectRatioByExpanding));
    const QImage image = reader.read();
    // An unreadable file leaves no thumbnail, so a later finished picture may try again.
    if (image.isNull())
        return;
    thumb_ = QPixmap::fromImage(image);
    middle_->thumb()->setPixmap(thumb_);
}

QByteArray TransTaskCoreItem::thumbBytes() const
{
    if (thumb_.isNull())
        return QByteArray();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The stored bytes are a PNG that fits within 60×60, smaller than the pixmap shown.
    thumb_.scaled(60, 60, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG");
    return bytes;
}

void TransTaskCoreItem::expand(bool on)
{
    files_->setExpanded(on);
    // Builds only when expanding with rows still missing; building_ prevents a second chain of
    // queued builds.
    if (on && files_->count() < list_.count() && !building_) {
        building_ = true;
        QTimer::singleShot(0, this, &TransTaskCoreItem::buildRows);
    }
}

// A few rows per turn of the event loop, so that a long list never freezes the window.
void TransTaskCoreItem::buildRows()
{
    const int end = qMin(list_.count(), files_->count() + kRowsPerTurn);
    for (int i = files_->count(); i < end; ++i)
        files_->addItemAtTail(new FileStatItem(list_.getAt(i), type_, files_));
    files_->fitHeight();
    // With rows still left, the next batch is queued instead of looping, so paint and input run
    // between batches.
    if (files_->count() < list_.count()) {
        QTimer::singleShot(0, this, &TransTaskCoreItem::buildRows);
        return;
    }
    building_ = false;
    // Once every row exists, the list jumps to the first unfinished file.
    scrollToNext();
}

void TransTaskCoreItem::scrollToNext()
{
    if (userScrolled_ || !files_->isExpanded())
        return;
    // Only rows already built are searched; if all of them are finished the position stays as it
    // is.
    for (int i = 0; i < qMin(files_->count(), list_.count()); ++i) {
        if (list_.getAt(i).getTransState() != TransFileState::STAT_FINISHED) {
            files_->scrollToItem(files_->item(i), QAbstractItemView::PositionAtTop);
            return;
        }
    }
}

void TransTaskCoreItem::finish(int finishDetail, bool selfCancel)
{
    for (int i = 0; i < list_.count(); ++i) {
        TransFileState s = list_.getAt(i);
        s.setTransState(finalState(s.getTransState(), finishDetail, selfCancel));
        // A finished file holds all its bytes, whatever the last progress event said.
        if (s.getTransState() == TransFileState::STAT_FINISHED)
            s.setTransSize(s.getFileSize());
        list_.update(s);
        if (FileStatItem* item = row(i))
            item->setState(s);
    }
    // Set after the loop and before refreshMiddle, so the last refresh shows no rate or stall text
    // and does not re-arm the stall timer.
    finished_ = true;
    refreshTimer_->stop();
    stallTimer_->stop();
    refreshMiddle();
    // Collapses the list; later setState calls are ignored, so the rows keep these final states.
    middle_->thumb()->setExpanded(false);
    files_->setExpanded(false);
    top_->setLoading();
    cover_->setLoading(true);
}
