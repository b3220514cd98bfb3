#pragma once

#include <QDateTime>
#include <QPointer>

#include "task/transfilestatelist.h"
#include "ui/kit/customitem.h"

class CustomPopUpWidget;
class TransTaskCoreItem;

// A running transfer in a timeline, file by file. Its controller feeds it states and the finish
// and then removes it; the history card takes its place.
class TransTaskItem : public CustomItem {
    Q_OBJECT
public:
    TransTaskItem(const QString& devID, int taskType, const TransFileStateList& list, QWidget* parent = nullptr,
                  bool inShareView = false);
    ~TransTaskItem() override;

    QDateTime getTime() const override { return time_; }
    const QString& getDevID() const { return devId_; }
    int getTaskType() const { return type_; }
    const TransFileStateList& getStateList() const;
    // PNG of the card's picture, once a finished file gave one; empty before.
    QByteArray getThumbBytes() const;
    void setKey(const QString& key) { key_ = key; }
    const QString& getKey() const { return key_; }
    bool isReceived() const { return received_; }
    TransTaskCoreItem* core() const { return core_; }

    void sendState(const TransFileState& state);
    void sendFinish(int finishDetail);
    void sendError(int) {}
    // Whether the direct route speaks TLS; the route on the card says so.
    void sendDirectEncrypted(bool encrypted);
    // The controller cancelled the task; selfCancel tells whether this side asked for it.
    void sendCancel(bool selfCancel);
    void sendLinkUrl(const QString& url);
    // "Do You Want To Stop The File Transfer?"; true on Yes.
    bool askToCancel();
    // Stops without asking (the program is closing).
    void cancel();
    // Marks the history entry of the key received, when the other side said so meanwhile.
    void flushReceivedKey();

signals:
    void userCancel(bool force);

public slots:
    void recvSigRecvDoneKey(const QString& key);

private:
    QString devId_;
    int type_;
    QDateTime time_;
    QString key_;
    bool received_ = false;
    bool selfCancel_ = false;
    TransTaskCoreItem* core_ = nullptr;
    QPointer<CustomPopUpWidget> question_;
};
