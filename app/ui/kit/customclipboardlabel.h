#pragma once

#include <QLabel>

// A label that, when clicked, shows its click text at the cursor and says so; the owner copies. The
// tool tip says what a click does; the click text says that it was done.
class CustomClipBoardLabel : public QLabel {
    Q_OBJECT
public:
    explicit CustomClipBoardLabel(QWidget* parent = nullptr);
    void setClickText(const QString& text) { clickText_ = text; }
    QString clickText() const { return clickText_; }

signals:
    void clickClipBoard();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString clickText_;
};
