#pragma once

#include <QLabel>

// A label that, when clicked, shows its tool tip at the cursor and says so; the owner copies.
class CustomClipBoardLabel : public QLabel {
    Q_OBJECT
public:
    explicit CustomClipBoardLabel(QWidget* parent = nullptr);

signals:
    void clickClipBoard();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
