#pragma once

#include <QWidget>

// The fade over the bottom of a room with the caption that invites a send; clicks go through
// it to the room.
class RoomBottomBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 100;

    explicit RoomBottomBar(QWidget* parent);
    void setCaptionVisible(bool visible);
    bool isCaptionVisible() const { return captionVisible_; }
    QString caption() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool captionVisible_ = true;
};
