#include "ui/toast/toastmanager.h"

#include <QGuiApplication>
#include <QScreen>

#include "core/globalconfig.h"
#include "ui/toast/toast.h"

ToastManager* ToastManager::instance_ = nullptr;

ToastManager* ToastManager::instance()
{
    if (!instance_)
        instance_ = new ToastManager();
    return instance_;
}

void ToastManager::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

ToastManager::~ToastManager() { removeAll(); }

void ToastManager::addNotification(const NotificationContain& notification)
{
    if (!GlobalConfig::instance()->getNotiPopupFlag())
        return;
    if (toasts_.size() >= kMaxCount)
        delete toasts_.takeFirst();
    auto* toast = new Toast(notification, this);
    connect(toast, &Toast::removed, this, &ToastManager::recvRemovedToast);
    toasts_.append(toast);
    place();
}

void ToastManager::remove(const QString& key) { recvRemovedToast(key); }

void ToastManager::recvRemovedToast(const QString& key)
{
    for (int i = 0; i < toasts_.size(); ++i) {
        if (toasts_.at(i)->key() == key) {
            // The toast may be the sender of this signal: deleted once its handler returns.
            Toast* toast = toasts_.takeAt(i);
            toast->hide();
            toast->deleteLater();
            place();
            return;
        }
    }
}

void ToastManager::removeAll()
{
    qDeleteAll(toasts_);
    toasts_.clear();
}

QPoint ToastManager::position(int index)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return area.topLeft() + QPoint((area.width() - 1) - 305, (area.height() - 1) - 109 - 112 * index);
}

void ToastManager::place()
{
    for (int i = 0; i < toasts_.size(); ++i) {
        Toast* toast = toasts_.at(i);
        toast->move(position(i));
        toast->show();
        toast->raise();
    }
}
