#pragma once

#include <QDateTime>
#include <QPointer>

#include "task/transfilestatelist.h"
#include "ui/kit/customlist.h"

class TransTaskItem;
class UnReadLineItem;

// One room's timeline, oldest at the top: live transfer cards, history cards and notification
// cards, with a line before each new day and "Unread Message" above what arrived since the last
// visit. It holds only the newest few entries at first and reads older ones a page at a time as
// the user scrolls up, so a room with years of history opens as fast as a new one. An empty
// device id makes it the timeline of the shared links.
class SlaveViewList : public CustomList {
    Q_OBJECT
public:
    static constexpr int kFirstPage = 4;

    SlaveViewList(const QString& devID, QWidget* parent);

    const QString& devID() const { return devId_; }
    bool isShareTimeline() const { return devId_.isEmpty(); }

    // Reads up to n older history entries (and the notifications among them); the number of
    // cards added.
    int loadPrev(int n);
    // Reads older pages until the given time is loaded or nothing is left, then shows the top.
    void load(const QDateTime& time);
    // The index a row of that time goes to.
    int findIndex(const QDateTime& time) const;
    using CustomList::findIndex;

    TransTaskItem* addTask(int type, const TransFileStateList& list);
    void addHistory(int historyID);
    void addNotification(int notificationID);
    void reloadNotification(int notificationID);
    // Takes every history and notification card out; live cards stay.
    void removeAllHistory();
    bool isTransTask() const;
    void allCancel();

    // The time of the newest row; invalid when nothing is listed.
    QDateTime getLastTime() const;
    // The time of the oldest history or notification card; now when none.
    QDateTime oldestLoadedTime() const;

    void removeDateItem();
    void addDateItem();
    void refreshDateItem();
    // Puts "Unread Message" above the rows that came after the room was last shown.
    void updateUnreadLine();
    // Puts the line back where it belongs after rows were added above it.
    void replaceUnreadLine();
    UnReadLineItem* unreadLine() const;
    void scrollToBottomLater();
    // Empty space below the newest row, for what the room lays over the timeline's bottom.
    void setBottomClearance(int pixels) { setViewportMargins(0, 0, 0, pixels); }

    int selectedIndex() const;
    bool isLoading() const { return loading_; }
    void moveUp();
    void moveDown();
    void moveHome();
    void moveEnd();
    void movePageUp();
    void movePageDown();

signals:
    // Older entries were read because the user reached the top.
    void pageLoaded(int added);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void insertRow(int index, CustomItem* item);
    void fitRow(CustomItem* item) const;
    int insertByTime(CustomItem* item);
    QDateTime rowKey(int index, bool* separator) const;
    bool isCard(int index) const;
    void onScroll(int value);
    void loadAtTop();
    void moveBy(int step, bool toEnd);
    void select(int index);
    QList<int> cardRows() const;
    void removeNotificationRow(int notificationID);
    void placeUnreadLine(const QDateTime& exposed);

    QString devId_;
    QPointer<CustomItem> selected_;
    bool loading_ = false;
    bool loadScheduled_ = false;
    bool bottomWhenShown_ = false;
    bool dateRefreshScheduled_ = false;
};
