#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class TaskResultRelay;

// Deletes the signed-in account after the user confirmed with its password. Only once the
// service confirmed are the session and the stored account removed; a failure leaves everything
// as it was and says why.
class DeleteUserWidget : public QDialog {
    Q_OBJECT
public:
    explicit DeleteUserWidget(QWidget* parent = nullptr);

    QLineEdit* passwordEditor() const { return password_; }
    QPushButton* confirmButton() const { return confirm_; }
    QLabel* errorLabel() const { return error_; }
    bool isWorking() const { return !relay_.isNull(); }

public slots:
    void confirm();
    // Not while the deletion is under way: its answer must still be handled here.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void finished(int code, int lastError);
    void retranslate();

    QLabel* title_ = nullptr;
    QLabel* text_ = nullptr;
    QLabel* list_ = nullptr;
    QLabel* prompt_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPointer<TaskResultRelay> relay_;
};
