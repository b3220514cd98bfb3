#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The key-send window: pick files, then send them to whoever types the key. The file box and
// the send itself come with the send flow; this window already opens, lays out and closes.
class SendFileWidget : public QDialog
{
    Q_OBJECT
public:
    explicit SendFileWidget(QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* sendButton() const { return send_; }

signals:
    void sigClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* title_ = nullptr;
    QLabel* placeholder_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* send_ = nullptr;
};
