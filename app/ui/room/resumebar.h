#pragma once

#include <QDateTime>
#include <QWidget>

#include "db/historycontain.h"

class QLabel;
class QTimer;
class CardTextButton;

// Takes a failed or paused transfer up again while its key lives: "Reupload", "Resend" or
// "Resume", with the time the key has left.
class ResumeBar : public QWidget {
    Q_OBJECT
public:
    explicit ResumeBar(const HistoryContain& entry, QWidget* parent = nullptr);

    QString expText() const;
    bool isExpVisible() const;
    bool isButtonVisible() const;
    QString buttonText() const;

signals:
    void loading(bool on);
    // The new transfer began or ended: this entry and its card give way to it.
    void replaced();

public slots:
    void pushed();
    void recvSigResume(const QString& key, const QString& peerDevId, const QString& comment, const QDateTime& expTime);
    // Sender and receiver results.
    void recvKey(const QString&, const QString&) {}
    void beginTrans();
    void endTrans();
    void error(const QString& text);
    // A partner key needs no terms here: the receiver goes on by itself.
    void slotLinkSharing(const QString&) {}

private:
    void expUpdate();
    void resend();
    void resumeReceive();
    void fail(const QString& text);
    void finishOnce();
    qint64 remainSec() const { return QDateTime::currentDateTime().secsTo(expTime_); }
    bool hiddenForPeerPause() const;

    int id_;
    int type_;
    int result_;
    QString key_;
    QString peerDev_;
    QString comment_;
    QDateTime expTime_;
    bool refreshed_;
    QByteArray thumb_;

    QLabel* exp_ = nullptr;
    CardTextButton* button_ = nullptr;
    QTimer* timer_ = nullptr;
    bool busy_ = false;
    bool quiet_ = false;
    bool done_ = false;
};
