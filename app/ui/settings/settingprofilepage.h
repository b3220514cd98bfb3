#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class ProfileThumbWidget;

// "Profile & Account": the device's picture and profile name and, while an account is signed
// in, its id, its password and the way to delete it.
class SettingProfilePage : public QWidget {
    Q_OBJECT
public:
    explicit SettingProfilePage(QWidget* parent = nullptr);

    ProfileThumbWidget* thumb() const { return thumb_; }
    QLineEdit* nameEditor() const { return name_; }
    QLineEdit* passwordEditor() const { return password_; }
    QLabel* userIdLabel() const { return userId_; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* deleteLink() const { return delete_; }
    // Whether the account part is shown (an account is signed in).
    bool accountShown() const { return accountShown_; }

public slots:
    void deleteAccount();

signals:
    void changed();

protected:
    void changeEvent(QEvent* event) override;

private:
    void showAccount(bool on);
    void retranslate();

    QLabel* profileTitle_ = nullptr;
    QLabel* nameTitle_ = nullptr;
    ProfileThumbWidget* thumb_ = nullptr;
    QLineEdit* name_ = nullptr;
    QWidget* account_ = nullptr;
    QLabel* accountTitle_ = nullptr;
    QLabel* userIdTitle_ = nullptr;
    QLabel* userId_ = nullptr;
    QLabel* passwordTitle_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* delete_ = nullptr;
    bool accountShown_ = false;
};
