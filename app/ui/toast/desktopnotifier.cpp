#include "ui/toast/desktopnotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QUrl>
#include <QVariantMap>

#include "core/globalconfig.h"
#include "core/log.h"
#include "db/historymanager.h"
#include "ui/kit/hostwindow.h"
#include "ui/toast/notificationsbus.h"

namespace {

const char* const kReceive = "receive";
const char* const kOpenFolder = "open-folder";
const char* const kDefault = "default";

}  // namespace

DesktopNotifier* DesktopNotifier::instance_ = nullptr;

DesktopNotifier* DesktopNotifier::instance()
{
    if (!instance_)
        instance_ = new DesktopNotifier();
    return instance_;
}

void DesktopNotifier::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

DesktopNotifier::DesktopNotifier()
{
    auto* service = new NotificationsBus(QDBusConnection::sessionBus(), this);
    connect(service, &NotificationsBus::ActionInvoked, this, &DesktopNotifier::actionInvoked);
    connect(service, &NotificationsBus::NotificationClosed, this, &DesktopNotifier::notificationClosed);
}

void DesktopNotifier::pushedKey(const NotificationContain& notification, std::function<void()> fallback)
{
    const QString summary = tr("%1 sent you files").arg(notification.getProfile());
    QString body = tr("%n file(s)", nullptr, notification.getFileCount());
    if (!notification.getComment().isEmpty())
        body += "\n" + notification.getComment();
    // The profile and comment come from another device: plain text, never markup.
    body = body.toHtmlEscaped();
    send(summary.toHtmlEscaped(), body, {kDefault, tr("Show"), kReceive, tr("Receive")}, Pending{notification, {}},
         std::move(fallback));
}

void DesktopNotifier::transferFinished(const QString& summary, const QString& body, const QString& folder)
{
    QStringList actions;
    if (!folder.isEmpty())
        actions << kOpenFolder << tr("Open folder");
    send(summary.toHtmlEscaped(), body.toHtmlEscaped(), actions, Pending{NotificationContain(), folder}, nullptr);
}

bool DesktopNotifier::windowHidden() { return HostWindow::hidden(); }

void DesktopNotifier::transferEnded(int historyId, bool received)
{
    if (historyId < 0 || !windowHidden())
        return;
    const HistoryContain entry = HistoryManager::instance()->read(historyId);
    if (!entry.isValid() || entry.getResult() != HistoryContain::RESULT_SUCCESS)
        return;
    const int files = entry.getFileStateList().count();
    if (received)
        transferFinished(tr("Files received"), tr("%n file(s) received", nullptr, files),
                         GlobalConfig::instance()->getRecvPath());
    else
        transferFinished(tr("Files sent"), tr("%n file(s) sent", nullptr, files), QString());
}

void DesktopNotifier::send(const QString& summary, const QString& body, const QStringList& actions,
                           const Pending& pending, std::function<void()> fallback)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Log::getLog(Log::Both) << "DesktopNotifier: no session bus, toast instead\n";
        if (fallback)
            fallback();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(NotificationsBus::kService, NotificationsBus::kPath,
                                                       NotificationsBus::kInterface, "Notify");
    QVariantMap hints;
    hints.insert("desktop-entry", "trovanti");
    hints.insert("category", pending.folder.isEmpty() ? "transfer" : "transfer.complete");
    call << QString("Trovanti") << 0u << QString("trovanti") << summary << body << actions << hints << -1;
    // Asynchronous, so a slow or missing service never holds the screens up.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, pending, fallback = std::move(fallback)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) {
                    Log::getLog(Log::Both)
                        << "DesktopNotifier: no notification service (" << reply.error().name() << "), toast instead\n";
                    if (fallback)
                        fallback();
                    return;
                }
                pending_.insert(reply.value(), pending);
                Log::getLog(Log::Both) << "DesktopNotifier: notification " << QString::number(reply.value()) << " shown"
                                       << (pending.notification.isValid() ? " for key " : "")
                                       << pending.notification.getKey() << "\n";
            });
}

void DesktopNotifier::actionInvoked(uint id, const QString& action)
{
    const auto it = pending_.constFind(id);
    if (it == pending_.constEnd())
        return;  // another program's notification
    const Pending pending = it.value();
    pending_.remove(id);
    if (action == kReceive && pending.notification.isValid()) {
        emit receiveRequested(pending.notification);
    } else if (action == kOpenFolder && !pending.folder.isEmpty()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(pending.folder));
    } else if (action == kDefault) {
        emit showRequested(pending.notification.isValid() ? pending.notification.getPeerDev() : QString());
    }
}

void DesktopNotifier::notificationClosed(uint id, uint) { pending_.remove(id); }
