#pragma once

#include <QWidget>

#include "db/notificationcontain.h"

class CustomButton;
class CustomLabel;
class CustomMultiLineLabel;
class QLabel;
class QTimer;

// A card at the bottom right of the screen for a pushed key: who sent how much, with the
// comment. It asks to be removed after 10 seconds, on its close button, or when clicked (which
// also brings the sender's room to the front).
class Toast : public QWidget {
    Q_OBJECT
public:
    explicit Toast(const NotificationContain& notification, QWidget* parent = nullptr);

    static constexpr int kWidth = 300;
    static constexpr int kHeight = 100;
    static constexpr int kLifeMs = 10000;

    const NotificationContain& notification() const { return notification_; }
    QString key() const { return notification_.getKey(); }
    CustomButton* closeButton() const { return close_; }
    QString countText() const;

signals:
    void removed(const QString& key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    NotificationContain notification_;
    CustomButton* close_ = nullptr;
    CustomLabel* profile_ = nullptr;
    CustomMultiLineLabel* comment_ = nullptr;
    QLabel* count_ = nullptr;
    QTimer* life_ = nullptr;
};
