#pragma once

#include <QList>
#include <QWidget>

#include "db/notificationcontain.h"

class Toast;

// Shows toasts for pushed keys, at most three at a time, stacked upwards from the bottom right
// of the screen; a new one pushes out the oldest. The manager itself is never shown.
class ToastManager : public QWidget {
    Q_OBJECT
public:
    static ToastManager* instance();
    static void cleanUp();

    static constexpr int kMaxCount = 3;

    void addNotification(const NotificationContain& notification);
    // Removes the oldest toast of this key.
    void remove(const QString& key);
    void removeAll();
    const QList<Toast*>& toasts() const { return toasts_; }
    // Where toast i (0 = oldest) stands.
    static QPoint position(int index);

    ~ToastManager() override;

public slots:
    void recvRemovedToast(const QString& key);

private:
    ToastManager() = default;
    void place();

    QList<Toast*> toasts_;
    static ToastManager* instance_;
};
