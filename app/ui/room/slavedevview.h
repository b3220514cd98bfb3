#pragma once

#include <QPointer>
#include <QWidget>

class CustomButton;
class RoomBottomBar;
class RoomTopBar;
class SendFileWidget;
class SlaveDragBG;
class SlaveViewList;

// One device's room: its header, its timeline and, when files can be pushed to the device, the
// send button, the caption and the drop target.
class SlaveDevView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSendArea = 49;
    // Room below the newest card, over which the caption and the send button sit.
    static constexpr int kCardClearance = 60;

    SlaveDevView(const QString& devID, QWidget* parent);

    const QString& devID() const { return devId_; }
    SlaveViewList* list() const { return list_; }
    RoomTopBar* topBar() const { return topBar_; }
    RoomBottomBar* bottomBar() const { return bottomBar_; }
    CustomButton* sendButton() const { return send_; }
    SlaveDragBG* dragBG() const { return dragBG_; }
    SendFileWidget* pushWindow() const;
    bool isSendable() const { return sendable_; }

    // The peer record may have changed: header and sendable state again.
    void updateDevView();
    // The push window of this room, opened now or brought to the front.
    void openPushWindow();

    // Files can be pushed to the device and it is not this one.
    static bool sendable(const QString& devID);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inSendArea(QObject* watched, const QPoint& pos) const;

    QString devId_;
    RoomTopBar* topBar_ = nullptr;
    SlaveViewList* list_ = nullptr;
    RoomBottomBar* bottomBar_ = nullptr;
    CustomButton* send_ = nullptr;
    SlaveDragBG* dragBG_ = nullptr;
    QPointer<SendFileWidget> pushWindow_;
    bool sendable_ = false;
};
