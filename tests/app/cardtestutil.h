#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include "db/historymanager.h"
#include "ui/send/sender.h"
#include "ui/send/sendinvoker.h"

// Helpers of the card tests.
namespace CardTest {

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Real files of the given sizes in a folder, as the state list a transfer of them carries.
inline TransFileStateList realFiles(const QString& dir, const QList<int>& sizes, int state = 5)
{
    TransFileStateList list;
    for (int i = 0; i < sizes.size(); ++i) {
        const QString path = dir + QString("/file%1.bin").arg(i);
        writeBytes(path, QByteArray(sizes[i], char('a' + i % 26)));
        list.add(TransFileState(QString::number(i), path, QFileInfo(path).fileName(), sizes[i],
                                state == 5 ? sizes[i] : 0, state));
    }
    return list;
}

// A stored entry read back as the timeline reads it.
inline HistoryContain storedEntry(TransTaskType::Type type, HistoryContain::TransResult result,
                                  const TransFileStateList& files, const QString& key, qint64 secsLeft,
                                  const QString& peer = "peer-dev", bool refreshed = false)
{
    const QDateTime now = QDateTime::currentDateTime();
    HistoryContain c(TransTaskType(type), result, files, now,
                     HistoryKeyInfo(key, "", now.addSecs(secsLeft), refreshed));
    c.setPeerDev(peer);
    c.setComment("from the test");
    if (TransTaskType(type).isRecv())
        c.setRecvPath(QDir::tempPath());
    const int id = HistoryManager::instance()->write(c);
    // Entries are written unrefreshed; a later push of the key marks them.
    if (refreshed)
        HistoryManager::instance()->updateRefreshed(id, true);
    return HistoryManager::instance()->read(id);
}

// A key this device registers at the service by uploading a small file through the relay.
inline QString uploadKey(const QString& dir, const QString& name)
{
    TransFileStateList list;
    const QString path = dir + "/" + name;
    writeBytes(path, QByteArray(4096, 'k'));
    list.add(TransFileState(name, path, name, 4096, 0, 0));
    Sender* sender = SendInvoker::instance()->create(list, true, QString());
    QSignalSpy keys(sender, &Sender::sendKey);
    QSignalSpy ends(sender, &Sender::endTrans);
    sender->run();
    if (keys.isEmpty() && !keys.wait(30000))
        return QString();
    const QString key = keys.first().at(0).toString();
    if (ends.isEmpty() && !ends.wait(30000))
        return QString();
    return key;
}

}  // namespace CardTest
