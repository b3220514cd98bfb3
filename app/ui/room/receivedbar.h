#pragma once

#include <QLabel>

#include "db/historycontain.h"

class QTimer;

// Whether the other side took a pushed send: "Received", "Not Yet Received" or "Unknown".
class ReceivedBar : public QLabel {
    Q_OBJECT
public:
    explicit ReceivedBar(const HistoryContain& entry, QWidget* parent = nullptr);
    bool isReceived() const { return received_; }

public slots:
    void recvSigRecvDoneKey(const QString& key);

private:
    void expire();

    QString key_;
    bool received_ = false;
    QTimer* expiry_ = nullptr;
};
