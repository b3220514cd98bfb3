#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTextEdit;

// Asks for the comment that goes with a send pushed again to a device.
class PushCommentWidget : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxComment = 200;

    explicit PushCommentWidget(const QString& peerDevId, QWidget* parent = nullptr);

    // True only after "Send".
    bool getResult() const { return result_; }
    // The typed comment, or the invitation when none was typed.
    QString comment() const;
    QTextEdit* editor() const { return comment_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void limit();

    QTextEdit* comment_ = nullptr;
    QLabel* counter_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* send_ = nullptr;
    bool result_ = false;
};
