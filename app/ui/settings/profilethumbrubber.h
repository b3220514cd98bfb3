#pragma once

#include <QPixmap>
#include <QWidget>

// The square selection of the picture editor. It shows the picture unveiled under it, moves with
// the left button only while it stays inside the shown picture, and its corners resize it, square
// and never larger than it started.
class ProfileThumbRubber : public QWidget {
    Q_OBJECT
public:
    // picture: the shown picture; bounds: where it lies in the parent.
    ProfileThumbRubber(const QPixmap& picture, const QRect& bounds, QWidget* parent);

    static constexpr int kMaxSide = 200;
    static constexpr int kMinSide = 24;
    static constexpr int kGrip = 14;

    int maxSide() const { return maxSide_; }
    const QRect& bounds() const { return bounds_; }
    // Places the square (kept square, inside the bounds and within the side limits).
    void setSquare(const QRect& square);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum Drag { None, Move, Resize };

    QPixmap picture_;
    QRect bounds_;
    int maxSide_ = 0;
    Drag drag_ = None;
    QPoint pressGlobal_;
    QRect pressGeometry_;
    // The corner that stays put while resizing, in parent coordinates.
    QPoint anchor_;
};
