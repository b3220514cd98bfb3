/*
 * Records task results from the TaskListener callbacks as short strings in the order they arrive,
 * so a test can compare the whole sequence with one list. The device lists, key info and push
 * result are also kept whole, each replaced by the latest of its kind. Each callback goes through
 * note(), which counts any call made on a thread other than the one the object lives in.
 */
#pragma once

#include <QObject>
#include <QStringList>
#include <QThread>

#include "task/devinfomylist.h"
#include "task/devinfonearbylist.h"
#include "task/devinfoquerylist.h"
#include "task/recptkeyinfo.h"
#include "task/tasklistener.h"

// Receives every kind of task result and records it in arrival order as short words
// ("finish 257", "error 518", "devlist 1" ...; eventwords.h spells the first two from the engine's names),
// noting any that arrives off the GUI thread.
class TaskReceiver : public QObject, public TaskListener {
    Q_OBJECT
public:
    // Arrival order is kept; duplicates stay, so two finishes give two "finish" entries.
    QStringList events;
    // Stays 0 as long as every callback runs on the receiver's own thread, for example through a
    // queued connection.
    int offGuiThread = 0;
    DevInfoMyList myList;
    DevInfoNearbyList nearbyList;
    DevInfoQueryList queryList;
    RecptKeyInfo keyInfo;
    // -1 until recvSigResult is first called; after that it holds the last result.
    int pushResult = -1;

    // QStringList::filter matches a substring, so any entry containing "finish " counts, wherever
    // it appears in the entry.
    bool finished() const { return events.filter("finish ").size() > 0; }
    int finishCount() const { return events.filter("finish ").size(); }

public slots:
    void recvSigFinish(const int& detail) override { note(QString("finish %1").arg(detail)); }
    void recvSigError(const int& detail) override { note(QString("error %1").arg(detail)); }
    // Only the count goes into events; the entries themselves are read from myList.
    void recvSigDevInfoList(const DevInfoMyList& list) override
    {
        myList = list;
        note(QString("devlist %1").arg(list.count()));
    }
    void recvSigDevInfoList(const DevInfoNearbyList& list) override
    {
        nearbyList = list;
        note(QString("nearby %1").arg(list.count()));
    }
    void recvSigDevInfoList(const DevInfoQueryList& list) override
    {
        queryList = list;
        note(QString("query %1").arg(list.count()));
    }
    void recvSigRecptKeyInfo(const RecptKeyInfo& info) override
    {
        keyInfo = info;
        note("keyinfo");
    }
    void recvSigResult(const int& result) override
    {
        pushResult = result;
        note(QString("result %1").arg(result));
    }

private:
    // Compares the calling thread with the object's thread, so a slot called directly from a
    // worker thread is counted, while a queued delivery is not.
    void note(const QString& word)
    {
        if (QThread::currentThread() != thread())
            ++offGuiThread;
        events.append(word);
    }
};
