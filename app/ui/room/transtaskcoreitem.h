#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <QHash>
#include <QPixmap>

#include "common/RateEstimator.h"
#include "task/transferroute.h"
#include "task/transfilestatelist.h"

class QTimer;
class BottomBarTransTask;
class CardCover;
class CardFileList;
class FileStatItem;
class MiddleBarTransTask;
class TopBarTransTask;

// The running transfer's card itself: bands, per-file rows and the figures behind them.
class TransTaskCoreItem : public QFrame {
    Q_OBJECT
public:
    TransTaskCoreItem(int taskType, const TransFileStateList& list, QWidget* parent = nullptr);

    void setState(const TransFileState& state);
    // Every file gets its final state; the card then waits for its controller under the cover.
    void finish(int finishDetail, bool selfCancel);
    // What a file ends as when the transfer finishes with this detail.
    static int finalState(int current, int finishDetail, bool selfCancel);

    const TransFileStateList& stateList() const { return list_; }
    QByteArray thumbBytes() const;
    // "Direct", "Relay", both, or empty before any byte moved; the direct route with whether it
    // is encrypted, once that is known.
    QString route() const;
    const TransferRoute& routeSeen() const { return route_; }
    // Bytes moved on the direct route, over TLS or not.
    void setDirectEncrypted(bool encrypted);

    TopBarTransTask* topBar() const { return top_; }
    MiddleBarTransTask* middleBar() const { return middle_; }
    BottomBarTransTask* bottomBar() const { return bottom_; }
    CardFileList* fileList() const { return files_; }
    CardCover* cover() const { return cover_; }
    FileStatItem* row(int index) const;

private:
    void refreshMiddle();
    void expand(bool on);
    void buildRows();
    void findThumb(const TransFileState& state);
    void scrollToNext();

    int type_;
    TransFileStateList list_;
    QHash<QString, qint64> startOffsets_;
    RateEstimator estimator_;
    QElapsedTimer lastRefresh_;
    QTimer* refreshTimer_ = nullptr;
    // Bytes last moved; a rate older than a few seconds is no rate.
    QElapsedTimer lastMove_;
    qint64 lastMoved_ = -1;
    QTimer* stallTimer_ = nullptr;
    QPixmap thumb_;
    TransferRoute route_;
    bool userScrolled_ = false;
    bool building_ = false;
    bool finished_ = false;

    TopBarTransTask* top_ = nullptr;
    MiddleBarTransTask* middle_ = nullptr;
    CardFileList* files_ = nullptr;
    BottomBarTransTask* bottom_ = nullptr;
    CardCover* cover_ = nullptr;
};
