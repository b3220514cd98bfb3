#pragma once

#include <QDialog>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;

// The sign-in and sign-up dialog. Signs in through the session manager and stores the account
// once the service accepted it; the password typed is never shown in clear.
class LoginPopUpWidget : public QDialog {
    Q_OBJECT
public:
    static LoginPopUpWidget* instance(QWidget* parent = nullptr);
    static LoginPopUpWidget* existing() { return instance_; }
    static void cleanUp();
    ~LoginPopUpWidget() override;

    // Time the sign-up may take before it counts as failed.
    static constexpr int kSignUpTimeoutMs = 10000;

    // Back to the sign-in mode with "Remember Account" checked, the controls enabled, the last
    // remembered id and no error.
    void init();
    bool isSignUpMode() const { return signUpMode_; }
    void setSignUpMode(bool on);

    QLineEdit* emailEditor() const { return email_; }
    QLineEdit* passwordEditor() const { return password_; }
    QCheckBox* rememberBox() const { return remember_; }
    QPushButton* loginButton() const { return login_; }
    QPushButton* signUpButton() const { return signUp_; }
    QPushButton* createAccountLink() const { return createLink_; }
    QPushButton* loginLink() const { return loginLink_; }
    QPushButton* forgotLink() const { return forgot_; }
    QPushButton* termsLink() const { return termsLink_; }
    QLabel* errorLabel() const { return error_; }

    static const char* const kTermsUrl;
    static const char* const kPasswordResetUrl;

public slots:
    // Validates the input; false with the reason in the error label.
    bool validate();
    void doLogin();
    void doSignUp();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit LoginPopUpWidget(QWidget* parent);
    void recvLogState(bool signedIn);
    void setControlsEnabled(bool on);
    void rememberId();
    void retranslate();
    QPushButton* makeLink(int pointSize);
    // Places the links under the buttons for the mode and the language.
    void arrangeLinks();

    QLabel* error_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* password_ = nullptr;
    QCheckBox* remember_ = nullptr;
    QLabel* termsNotice_ = nullptr;
    QPushButton* termsLink_ = nullptr;
    QSpacerItem* spacer_ = nullptr;
    QPushButton* login_ = nullptr;
    QPushButton* signUp_ = nullptr;
    QPushButton* forgot_ = nullptr;
    QPushButton* createLink_ = nullptr;
    QPushButton* loginLink_ = nullptr;
    QGridLayout* links_ = nullptr;
    bool signUpMode_ = false;
    // Set while this dialog waits for the answer to its own sign-in.
    bool waiting_ = false;
    static LoginPopUpWidget* instance_;
};
