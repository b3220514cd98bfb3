#pragma once

#include <QDateTime>

#include "db/historycontain.h"
#include "ui/kit/customitem.h"

class LoadHistoryCoreItem;
class ShareLinkSelect;
class Warning;

// A past transfer in a timeline, read from the history: its outcome, its files, and where it
// makes sense a way to send, upload or receive it again while the key lives.
class LoadHistoryItem : public CustomItem {
    Q_OBJECT
public:
    LoadHistoryItem(const HistoryContain& entry, QWidget* parent = nullptr, bool inShareView = false);

    QDateTime getTime() const override { return time_; }
    int getID() const { return id_; }
    const QString& getKey() const { return key_; }
    const QDateTime& getExpTime() const { return expTime_; }
    const QString& getPeerDev() const { return peerDev_; }
    int getTaskType() const { return type_; }
    const QString& getLinkUrl() const { return linkUrl_; }
    LoadHistoryCoreItem* core() const { return core_; }
    Warning* warning() const { return warning_; }
    // The sharing panel of a successful share in the shared-links pop-up; null elsewhere.
    ShareLinkSelect* shareSelect() const { return shareSelect_; }

    // The share button of a shared entry: slides the sharing panel in with the link.
    void shareLinkPushed();
    // The question the remove button asks for this entry.
    QString removeQuestion() const;

signals:
    void sendSigShareLink(const QString& url);

public slots:
    void removePushed();
    void recvSigRecvDoneKey(const QString& key);

private:
    void replaced();
    bool keyLives() const { return QDateTime::currentDateTime().secsTo(expTime_) > 0; }
    bool revokesKey() const;

    int id_;
    QString key_;
    QDateTime time_;
    QDateTime expTime_;
    QString peerDev_;
    int type_;
    int result_;
    QString linkUrl_;
    bool received_;
    bool inShareView_;
    bool replaced_ = false;
    LoadHistoryCoreItem* core_ = nullptr;
    Warning* warning_ = nullptr;
    ShareLinkSelect* shareSelect_ = nullptr;
};
