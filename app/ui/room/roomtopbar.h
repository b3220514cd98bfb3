#pragma once

#include <QWidget>

class QLabel;
class CustomButton;

// The room's header: the device's profile name and the button that deletes the room's history.
class RoomTopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;

    RoomTopBar(const QString& devID, QWidget* parent);
    // Reads the name from the peer table again.
    void refresh();
    QLabel* nameLabel() const { return name_; }
    CustomButton* deleteButton() const { return delete_; }

signals:
    // The user confirmed; the stored history of the room is gone.
    void historyDeleted();

private:
    void askDelete();

    QString devId_;
    QLabel* name_ = nullptr;
    CustomButton* delete_ = nullptr;
};
