#pragma once

#include <QDateTime>
#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include "task/transfilestatelist.h"

class CustomLoadingLabel;
class CustomPopUpWidget;
class QLabel;
class QPushButton;
class Sender;

// Shows the key of a send by key until a receiver enters it: the key in two groups of three,
// a QR image of the link and a ten-minute countdown. Starts the send itself.
class WaitRecverWidget : public QDialog {
    Q_OBJECT
public:
    WaitRecverWidget(const TransFileStateList& list, QWidget* parent = nullptr);

    QString key() const { return key_; }
    QString shownKey() const;
    QString expiryText() const;
    int remainingSeconds() const { return remaining_; }
    QPixmap qrPixmap() const;
    QLabel* keyLabel() const { return keyLabel_; }
    QPushButton* shareButton() const { return share_; }
    Sender* sender() const { return sender_; }

    // The link as a QR code, drawn here so the link never leaves this machine; null on failure.
    static QImage makeQrImage(const QString& text, int moduleSize = 4);

public slots:
    void recvKey(const QString& key, const QString& link);
    void beginTrans();
    void endTrans();
    void error(const QString& text);
    void copyKey();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tick();
    void refreshExpiry();
    void shareLink();
    bool askToStop();

    TransFileStateList list_;
    QPointer<Sender> sender_;
    QString key_;
    int remaining_ = 600;
    QDateTime deadline_;
    QTimer timer_;
    static const int kQrSize = 60;
    bool cancelled_ = false;
    bool shared_ = false;
    bool began_ = false;
    QPointer<CustomPopUpWidget> question_;
    QLabel* title_ = nullptr;
    QLabel* keyLabel_ = nullptr;
    QLabel* qr_ = nullptr;
    QLabel* expiry_ = nullptr;
    CustomLoadingLabel* loading_ = nullptr;
    QPushButton* share_ = nullptr;
};
