#pragma once

#include <QDialog>
#include <QPointer>

#include "task/transfilestatelist.h"

class CustomLoadingLabel;
class CustomPopUpWidget;
class QLabel;
class Sender;

// The progress window of a 24-hour share while its upload is being registered. It starts the
// upload itself and closes as soon as the upload begins; the transfer then goes on in the
// shared-links pop-up.
class ShareLoadingWidget : public QDialog {
    Q_OBJECT
public:
    ShareLoadingWidget(const TransFileStateList& list, QWidget* parent = nullptr);

    static constexpr int kWidth = 300;
    static constexpr int kHeight = 268;

    void show(const QPoint& topLeft);
    Sender* sender() const { return sender_; }
    bool isCancelled() const { return cancelled_; }
    bool hasBegun() const { return began_; }

public slots:
    void recvKey(const QString&, const QString&) {}
    void beginTrans();
    void endTrans();
    void error(const QString& text);
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool askToStop();

    QPointer<Sender> sender_;
    QPointer<CustomPopUpWidget> question_;
    QLabel* title_ = nullptr;
    CustomLoadingLabel* loading_ = nullptr;
    bool began_ = false;
    bool cancelled_ = false;
};
