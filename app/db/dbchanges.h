#pragma once

#include <QObject>
#include <QString>

// Tells the screens that rows of the peer device, history or notification tables changed, so
// that what shows them reads them again instead of asking the tables on a clock. The helpers
// that write those tables report every statement that went through; a writer of its own (another
// connection, another thread) reports through the same calls.
//
// The signals are always emitted on the application's main thread: a report from another thread
// is carried there first. A device id that is empty means the change may concern any device
// (a share entry, the first seeding of the peer table, the database opened).
class DbChanges : public QObject {
    Q_OBJECT
public:
    // Created on first use from any thread; independent of whether the database is open yet.
    static DbChanges* instance();

    void peer(const QString& devID);
    void history(const QString& devID);
    void notification(const QString& devID);
    // Everything may have changed (the database was opened or replaced).
    void all();

signals:
    void peerChanged(const QString& devID);
    void historyChanged(const QString& devID);
    void notificationChanged(const QString& devID);

private:
    enum Kind { PEER, HISTORY, NOTIFICATION };
    DbChanges();
    void report(Kind kind, const QString& devID);
    void emitNow(Kind kind, const QString& devID);
};
