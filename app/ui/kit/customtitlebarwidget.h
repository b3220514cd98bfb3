#pragma once

#include <QPoint>
#include <QWidget>

// The 37-pixel title strip of frameless dialogs: the logo at the left, a line at the bottom;
// dragging it moves the dialog.
class CustomTitleBarWidget : public QWidget {
    Q_OBJECT
public:
    explicit CustomTitleBarWidget(QWidget* parent = nullptr);

    static constexpr int kHeight = 37;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool dragging_ = false;
    QPoint offset_;
};
