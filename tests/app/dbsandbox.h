#pragma once

#include <QDateTime>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include "core/cachepath.h"
#include "core/globalconfig.h"
#include "db/historymanager.h"
#include "db/historywritehelper.h"
#include "db/notificationsqlmanager.h"
#include "db/peerdevsqlmanager.h"
#include "db/sql.h"
#include "sandbox.h"

// A fresh data directory with its settings and the database opened as the program opens it;
// every database singleton is removed again when it goes.
class DbSandbox {
public:
    explicit DbSandbox(bool open = true)
    {
        GlobalConfig::cleanUp();
        GlobalConfig::instance()->init();
        if (open)
            SQL::instance()->init();
    }
    ~DbSandbox() { closeAll(); }

    // Removes the managers and closes the database, as the shutdown sequence does.
    static void closeAll()
    {
        HistoryWriteHelper::cleanUp();
        HistoryManager::cleanUp();
        NotificationSQLManager::cleanUp();
        PeerDevSQLManager::cleanUp();
        SQL::cleanUp();
        GlobalConfig::cleanUp();
    }
    // One more program start: settings and database closed and opened again.
    void restart()
    {
        closeAll();
        GlobalConfig::instance()->init();
        SQL::instance()->init();
    }

    QString dataDir() const { return box_.dataDir(); }
    QString dbPath() const { return box_.dataDir() + "/history/history.DB"; }
    Sandbox& box() { return box_; }

private:
    Sandbox box_;
};

// A second connection to the same file, as another process would hold it (SQLite locks per
// connection, so this behaves like a separate program).
class OtherConnection {
public:
    explicit OtherConnection(const QString& path, const QString& name = "other") : name_(name)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name_);
        db.setDatabaseName(path);
        db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=0");
        db.open();
    }
    ~OtherConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }
    bool exec(const QString& sql)
    {
        QSqlQuery q(db());
        return q.exec(sql);
    }
    // The first column of the first row, or an invalid value.
    QVariant value(const QString& sql)
    {
        QSqlQuery q(db());
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }

private:
    QString name_;
};
