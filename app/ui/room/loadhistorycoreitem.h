#pragma once

#include <QFrame>

#include "db/historycontain.h"

class BottomBarHistory;
class CardCover;
class HistoryFileStatList;
class MiddleBarHistory;
class TopBarHistory;

// A past transfer's card itself: its bands, its file list and the cover shown while a resend
// or resume starts.
class LoadHistoryCoreItem : public QFrame {
    Q_OBJECT
public:
    LoadHistoryCoreItem(const HistoryContain& entry, bool inShareView, QWidget* parent = nullptr);

    TopBarHistory* topBar() const { return top_; }
    MiddleBarHistory* middleBar() const { return middle_; }
    HistoryFileStatList* fileList() const { return files_; }
    BottomBarHistory* bottomBar() const { return bottom_; }
    CardCover* cover() const { return cover_; }
    void setLoading(bool on);

signals:
    void resized();

private:
    TopBarHistory* top_ = nullptr;
    MiddleBarHistory* middle_ = nullptr;
    HistoryFileStatList* files_ = nullptr;
    BottomBarHistory* bottom_ = nullptr;
    CardCover* cover_ = nullptr;
};
