#pragma once

#include <QWidget>

class CustomButton;

// The user menu under the user box: "Settings", and "Log Out" or "Log In". It closes when it
// loses the focus.
class LogoutWidget : public QWidget {
    Q_OBJECT
public:
    explicit LogoutWidget(QWidget* parent = nullptr);

    static constexpr int kWidth = 172;
    static constexpr int kHeight = 87;

    CustomButton* settingsButton() const { return settings_; }
    CustomButton* accountButton() const { return account_; }
    bool signedIn() const { return signedIn_; }

public slots:
    void openSettings();
    void logInOrOut();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void retranslate();

    CustomButton* settings_ = nullptr;
    CustomButton* account_ = nullptr;
    bool signedIn_ = false;
};
