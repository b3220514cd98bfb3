#pragma once

#include <QPointer>

#include "ui/kit/customitem.h"
#include "ui/send/sendfilewidget.h"

class CustomButton;
class QLabel;
class QPushButton;
class ShareState;

// The first row of the device list: the user box, the shared-links button, "SEND",
// "RECEIVE" and the refresh button over the main picture.
class MasterHomeItem : public CustomItem {
    Q_OBJECT
public:
    explicit MasterHomeItem(QWidget* parent = nullptr);

    static constexpr int kHeight = 192;
    // Its natural width, the device list's narrowest.
    static constexpr int kWidth = 301;

    QPushButton* sendButton() const { return send_; }
    QPushButton* receiveButton() const { return receive_; }
    CustomButton* refreshButton() const { return refresh_; }
    ShareState* shareState() const { return shareState_; }
    SendFileWidget* sendWindow() const { return sendWindow_; }

    QSize sizeHint() const override;

public slots:
    void openSend();
    void openReceive();
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QPushButton* send_ = nullptr;
    QPushButton* receive_ = nullptr;
    QLabel* caption_ = nullptr;
    CustomButton* refresh_ = nullptr;
    ShareState* shareState_ = nullptr;
    QPointer<SendFileWidget> sendWindow_;
};
