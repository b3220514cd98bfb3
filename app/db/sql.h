#pragma once

#include <QByteArray>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// The application's one SQLite database ("history.DB" under the data directory), opened on Qt's
// default connection. Creates and migrates every table, and runs statements for the managers.
// Values always travel as bound parameters, never pasted into the text. GUI thread only.
//
// A database that cannot be opened or written never stops the program: the failure is logged,
// readers get empty results and writers -1/false. A file that is not a database (or is damaged)
// is renamed aside and a fresh one is made in its place.
class SQL : public QSqlDatabase {
public:
    static SQL* instance();
    static void cleanUp();

    // Opens data directory + "/history/history.DB" and brings its tables up to date.
    bool init();
    // The same for a given file (tests, benchmarks).
    bool init(const QString& filePath);
    // The damaged file kept aside by the last init, or empty.
    const QString& getSetAsidePath() const { return setAsidePath_; }

    static QString getMainTableName() { return "MAIN"; }
    static QString getFileTableName() { return "FILE"; }
    static QString getDaylinkTableName() { return "DAYLINK"; }
    static QString getRecvShareDevTableName() { return "RECVSHAREDEV"; }
    static QString getPeerDevTableName() { return "PEERDEVTABLENAME"; }
    static QString getNotificationTableName() { return "NOTIFICATION"; }

    bool isUsable() const { return isValid() && isOpen(); }

    // The executed query; an inactive one when the database is not open or the statement failed.
    QSqlQuery select(const QString& sql, const QVariantList& values = QVariantList());
    // The statement's success; false when the database is not open.
    bool update(const QString& sql, const QVariantList& values = QVariantList());
    bool del(const QString& sql, const QVariantList& values = QVariantList()) { return update(sql, values); }
    // Binds bytes to a named placeholder: 1 done, 0 failed, -1 database not open.
    int update(const QString& sql, const QString& placeholder, const QByteArray& bytes);
    // The new row's id; -1 when the database is not open or the statement fails.
    int insert(const QString& sql, const QVariantList& values = QVariantList());
    int insert(const QString& sql, const QString& placeholder, const QByteArray& bytes);

    // Runs a statement kept prepared for re-use: the readers of rooms and lists run the same few
    // statements again and again, and preparing them costs more than running them. Null when the
    // database is not open or the statement failed. The caller reads the rows and then calls
    // finish() (an unfinished read would hold up the next commit); never nested for one text.
    QSqlQuery* run(const QString& sql, const QVariantList& values);

    // Binds values in order to the statement's "?" markers (a null text binds as empty text, so a
    // NOT NULL column takes an empty value as it would from the statement text).
    static void bindAll(QSqlQuery& query, const QVariantList& values);
    // Logs a failed statement; SQLite's error text, never the bound values.
    static void logFailure(const QSqlQuery& query, const QString& sql);

    // Milliseconds a statement waits for another connection's lock before it fails.
    static const int kBusyTimeoutMs = 2000;

private:
    SQL() = default;
    bool openTable(const QString& filePath);
    bool checkReadable();
    void setAside(const QString& filePath);
    void createTable();
    void alterTable();
    void dropTable();
    void createIndexes();
    void closeConnection();

    QString setAsidePath_;
    QHash<QString, QSqlQuery*> prepared_;
    static SQL* instance_;
};
