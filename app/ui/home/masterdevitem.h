#pragma once

#include <QDateTime>
#include <QPointer>

#include "db/peerdevsqlmanager.h"
#include "ui/kit/customitem.h"

class QLabel;
class MasterMenu;

// One device in the device list: picture with its kind, profile name, device name or the last
// unseen comment, the time of the room's last item, the badge and, while a transfer runs in the
// room, a moving line along the bottom.
//
// The entry reads the tables again when the database layer reports a change for its device
// (several in one turn of the event loop make one refresh) and when its room's state changes.
// What changes with time alone (a key or notification expiring, the day turning, a share-link
// device's three days ending) it reports as nextTimeChange(); the list keeps one clock for all.
class MasterDevItem : public CustomItem {
    Q_OBJECT
public:
    static constexpr int kHeight = 71;
    // The device kinds as the list groups them; 3 is the signed-in account's own device.
    enum Kind { KIND_RECENT = 0, KIND_NEARBY = 1, KIND_SHARELINK = 2, KIND_MY = 3 };
    enum Badge { BADGE_NONE, BADGE_WARNING, BADGE_COUNT };

    MasterDevItem(const QString& devID, bool my, QWidget* parent = nullptr);

    const QString& devID() const { return devId_; }
    bool isMy() const { return my_; }
    // The group the entry belongs to: mine, or the peer table's kind.
    int kind() const;
    bool canPush() const { return canPush_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    const QDateTime& lastItemTime() const { return lastTime_; }

    // Badge, last time, progress line, comment and the share-link expiry, read again.
    void refresh();
    // The first moment after the last refresh at which the entry would show something else
    // without any write to the tables; invalid when nothing shown depends on the time.
    const QDateTime& nextTimeChange() const { return nextTimeChange_; }
    // Reads names and the push flag from the peer table again.
    void readPeer();

    Badge badge() const { return badge_; }
    QString badgeText() const { return badgeText_; }
    QString timeText() const;
    QString profileText() const;
    QString secondLineText() const;
    bool isProgressVisible() const;
    MasterMenu* menu() const;

    // The text a count badge shows.
    static QString countText(int count);
    // The last-time column: nothing, the time of day for today, else month and day.
    static QString lastTimeText(const QDateTime& time, const QDateTime& now);

    QSize sizeHint() const override { return {300, kHeight}; }

signals:
    // A refresh ran (nextTimeChange() may have moved).
    void refreshed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onStateUpdated(const QString& devID);
    void onPeerChanged(const QString& devID);
    void onRoomChanged(const QString& devID);
    void refreshLater();
    void refreshPending();
    void resortIfMoved();
    QDateTime findNextTimeChange(const QDateTime& now) const;
    void openMenu(const QPoint& globalPos);

    QString devId_;
    bool my_ = false;
    QString osType_;
    QString profile_;
    QString devName_;
    QString comment_;
    bool canPush_ = false;
    QDateTime lastTime_;
    QDateTime shownTime_;
    bool selected_ = false;
    Badge badge_ = BADGE_NONE;
    QString badgeText_;
    QDateTime nextTimeChange_;
    bool refreshPending_ = false;
    bool peerPending_ = false;
    QLabel* progress_ = nullptr;
    QPointer<MasterMenu> menu_;
};
