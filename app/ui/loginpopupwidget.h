#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The sign-in dialog. It checks what the user typed; signing in itself comes with the session
// manager.
class LoginPopUpWidget : public QDialog {
    Q_OBJECT
public:
    explicit LoginPopUpWidget(QWidget* parent = nullptr);

    // Back to the sign-in mode with the last remembered id and no error.
    void init();
    QLineEdit* emailEditor() const { return email_; }
    QLineEdit* passwordEditor() const { return password_; }
    QPushButton* loginButton() const { return login_; }
    QLabel* errorLabel() const { return error_; }

public slots:
    // Validates the input; false with the reason in the error label.
    bool validate();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* error_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* login_ = nullptr;
};
