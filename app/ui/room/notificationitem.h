#pragma once

#include <QDateTime>

#include "db/notificationcontain.h"
#include "ui/kit/customitem.h"

class NotificationCoreItem;

// A key another device pushed here, in that device's room: accept it with "Receive" or delete it.
class NotificationItem : public CustomItem {
    Q_OBJECT
public:
    explicit NotificationItem(const NotificationContain& n, QWidget* parent = nullptr);

    QDateTime getTime() const override { return time_; }
    int getID() const { return id_; }
    const QString& getPeerDev() const { return peerDev_; }
    NotificationCoreItem* core() const { return core_; }

public slots:
    // The delete button: asks, then drops card and stored row (the toast runs out by itself).
    void removePushed();

private:
    QDateTime time_;
    int id_;
    QString peerDev_;
    NotificationCoreItem* core_ = nullptr;
};
