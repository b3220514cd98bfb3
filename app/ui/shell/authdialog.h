#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class TaskBase;
class QLineEdit;
class QPushButton;

// The question for the proxy's user name and password a task was refused without. Only one is
// open at a time: a further request while it is open only joins the answer of the open one.
// "Submit" stores both values and accepts; "Cancel" (or closing it) declines.
class AuthDialog : public QDialog {
    Q_OBJECT
public:
    // Shows the dialog (or joins the open one) and connects its answer to the task's
    // slotProxyAuthAccepted() and slotProxyAuthRejected().
    static void showModal(QWidget* parent, TaskBase* task);
    // Makes the task layer ask through this dialog.
    static void install();
    // The dialog now open, if any.
    static AuthDialog* current() { return open_; }

    QLineEdit* userEditor() const { return user_; }
    QLineEdit* passwordEditor() const { return password_; }
    QPushButton* submitButton() const { return submit_; }
    QPushButton* cancelButton() const { return cancel_; }

public slots:
    void submit();

protected:
    void changeEvent(QEvent* event) override;

private:
    explicit AuthDialog(QWidget* parent);
    void connectReceiver(TaskBase* task);
    void retranslate();

    QLabel* description_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* submit_ = nullptr;
    static QPointer<AuthDialog> open_;
};
