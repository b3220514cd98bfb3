#pragma once

#include <QLabel>
#include "task/tasklistener.h"

class QTimer;

// How often a 24-hour link's files were downloaded, as the service counts them; asked when the
// card is made and every minute after, and only while the key lives.
class DownloadCountLabel : public QLabel, public TaskListener {
    Q_OBJECT
public:
    DownloadCountLabel(const QString& key, qint64 remainSec, QWidget* parent = nullptr);
    // -1 until the service has answered.
    int count() const { return count_; }
    void ask();

public slots:
    void recvSigDownloadCount(int count) override;

private:
    QString key_;
    QTimer* timer_ = nullptr;
    int count_ = -1;
};
