#pragma once

#include <QWidget>

class QLabel;
class CustomButton;

// The head of a notification card: "Incoming Files" and the delete button.
class TopBarNotification : public QWidget {
    Q_OBJECT
public:
    explicit TopBarNotification(QWidget* parent = nullptr);

    void setLoading(bool on);
    QString title() const;
    CustomButton* deleteButton() const { return delete_; }

signals:
    void removePushed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_ = nullptr;
    CustomButton* delete_ = nullptr;
};
