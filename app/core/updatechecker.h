#pragma once

#include <QObject>
#include <QString>

// The update check. The update server is known but not consulted: no update is ever offered.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    static UpdateChecker* instance();
    static void cleanUp();

    // What the update server answers (XML elements "Version", "NeedToBeUpdated", "Location").
    struct Answer {
        QString version;
        QString needToBeUpdated;
        QString location;
    };

    // Connects checkUpdateDone(bool) to the receiver's slot of that name (once) and checks on
    // the next turn of the event loop.
    template <class Receiver>
    void checkUpdate(Receiver* receiver)
    {
        connect(this, &UpdateChecker::checkUpdateDone, receiver, &Receiver::checkUpdateDone, Qt::UniqueConnection);
        scheduleCheck();
    }
    bool isAvailableUpdate() const { return false; }
    // Refuses while a transfer runs; otherwise opens the update location and closes safely.
    void runUpdate();

    // The address asked: "%1?version=%2" of the configured update URL and this version.
    static QString requestUrl(const QString& updateUrl, const QString& version);
    // The first element of each name, as text; empty texts when the answer is not XML.
    static Answer parseAnswer(const QByteArray& xml);
    // -1, 0 or 1 as a is older, equal or newer than b: up to ten dot-separated numbers, missing
    // ones count as 0, more than ten make the versions equal.
    static int compareVersions(const QString& a, const QString& b);

signals:
    void checkUpdateDone(bool updating);

private slots:
    void checkUpdateCore();

private:
    UpdateChecker() = default;
    void scheduleCheck();
    QString location_;
    static UpdateChecker* instance_;
};
