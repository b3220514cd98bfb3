/*
 * Declares a notification card's core: three bands plus a cover, with the loading state set
 * through setLoading and read back through isLoading. The band accessors let the enclosing item
 * connect to the bands' signals.
 */
#pragma once

#include "db/notificationcontain.h"
#include "ui/kit/customitem.h"

class BottomBarNotification;
class CardCover;
class MiddleBarNotification;
class TopBarNotification;

// A notification card itself: its three bands and the cover shown while the receive starts.
class NotificationCoreItem : public CustomItem {
    Q_OBJECT
public:
    explicit NotificationCoreItem(const NotificationContain& n, QWidget* parent = nullptr);

    void setLoading(bool on);
    bool isLoading() const;
    TopBarNotification* topBar() const { return top_; }
    MiddleBarNotification* middleBar() const { return middle_; }
    BottomBarNotification* bottomBar() const { return bottom_; }

protected:
    // The card draws its own background and frame.
    void paintEvent(QPaintEvent* event) override;

private:
    TopBarNotification* top_ = nullptr;
    MiddleBarNotification* middle_ = nullptr;
    BottomBarNotification* bottom_ = nullptr;
    CardCover* cover_ = nullptr;
};
