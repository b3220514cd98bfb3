#pragma once

#include <QWidget>

#include "db/notificationcontain.h"

class QLabel;
class QTimer;
class CardTextButton;

// The foot of a notification card: the time the key has left and "Receive", which runs the
// receive of the pushed key (by itself for the user's own devices).
class BottomBarNotification : public QWidget {
    Q_OBJECT
public:
    explicit BottomBarNotification(const NotificationContain& n, QWidget* parent = nullptr);

    QString expText() const;
    bool isReceiveVisible() const;
    bool isReceiving() const { return receiving_; }
    bool isRemoved() const { return removed_; }
    CardTextButton* receiveButton() const { return receive_; }

signals:
    void loading(bool on);
    // The card leaves its timeline.
    void removeCard();

public slots:
    void receivePushed();
    void expUpdate();
    // Receiver results.
    void beginTrans();
    void endTrans();
    void error(const QString& text);
    // A partner key shows no terms from here; the receiver goes on by itself.
    void slotLinkSharing(const QString&) {}
    void remove();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NotificationContain n_;
    QLabel* exp_ = nullptr;
    CardTextButton* receive_ = nullptr;
    QTimer* timer_ = nullptr;
    bool receiving_ = false;
    bool removed_ = false;
};
