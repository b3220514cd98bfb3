#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/account/logoutwidget.h"

class CustomClippedPixmap;
class CustomLabel;

// The user box of the home card: this device's picture and profile name; a click opens the
// user menu.
class UserInfoWidget : public QWidget {
    Q_OBJECT
public:
    static UserInfoWidget* instance(QWidget* parent = nullptr);
    static UserInfoWidget* existing() { return instance_; }
    static void cleanUp();
    ~UserInfoWidget() override;

    static constexpr int kHeight = 40;
    static constexpr int kNameWidth = 100;

    // Reads the profile name and picture again.
    void reload();
    QString profileName() const;
    // The picture shown: the device's own saved picture, else the empty one.
    QPixmap picture() const;
    LogoutWidget* menu() const { return menu_; }
    void openMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    explicit UserInfoWidget(QWidget* parent);

    CustomClippedPixmap* picture_ = nullptr;
    CustomLabel* name_ = nullptr;
    QPointer<LogoutWidget> menu_;
    static UserInfoWidget* instance_;
};
