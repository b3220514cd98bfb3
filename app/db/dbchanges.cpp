#include "db/dbchanges.h"

#include <QCoreApplication>
#include <QThread>

DbChanges* DbChanges::instance()
{
    // Kept until the process ends: reports may still come from work that outlives the windows.
    static DbChanges* const one = new DbChanges();
    return one;
}

DbChanges::DbChanges()
{
    // Whoever asks first, the signals belong to the main thread, where the screens are.
    if (QCoreApplication* app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
}

void DbChanges::peer(const QString& devID) { report(PEER, devID); }

void DbChanges::history(const QString& devID) { report(HISTORY, devID); }

void DbChanges::notification(const QString& devID) { report(NOTIFICATION, devID); }

void DbChanges::all()
{
    report(PEER, QString());
    report(HISTORY, QString());
    report(NOTIFICATION, QString());
}

void DbChanges::report(Kind kind, const QString& devID)
{
    if (QThread::currentThread() == thread()) {
        emitNow(kind, devID);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, kind, devID] { emitNow(kind, devID); }, Qt::QueuedConnection);
}

void DbChanges::emitNow(Kind kind, const QString& devID)
{
    switch (kind) {
    case PEER: emit peerChanged(devID); break;
    case HISTORY: emit historyChanged(devID); break;
    case NOTIFICATION: emit notificationChanged(devID); break;
    }
}
