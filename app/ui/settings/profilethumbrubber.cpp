/*
 * A square crop selection placed over a shown picture whose position in the parent is bounds_. It
 * paints the part of the picture it covers, a frame and four corner grips. A left press in a
 * corner zone starts a resize around the opposite corner; a press anywhere else starts a move.
 * Every move, resize and setSquare is checked against bounds_ and dropped whole if the square
 * would leave it, and the side stays between min(kMinSide, maxSide_) and maxSide_.
 */
#include "ui/settings/profilethumbrubber.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/kit/palette.h"
#include "ui/kit/pictureloader.h"

ProfileThumbRubber::ProfileThumbRubber(const QPixmap& picture, const QRect& bounds, QWidget* parent)
    : QWidget(parent), picture_(picture), bounds_(bounds)
{
    // The largest square that fits the picture, capped at kMaxSide: bounds 300x200 give 200,
    // bounds 150x200 give 150. With bounds at (0,0) 300x200 the square starts at (50,0).
    maxSide_ = qMin(qMin(bounds.width(), bounds.height()), kMaxSide);
    setCursor(Qt::SizeAllCursor);
    // Centred: the left and top margins are (extent - side) / 2.
    setGeometry(bounds.x() + (bounds.width() - maxSide_) / 2, bounds.y() + (bounds.height() - maxSide_) / 2, maxSide_,
                maxSide_);
}

void ProfileThumbRubber::setSquare(const QRect& square)
{
    // The lower limit is min(kMinSide, maxSide_) so it never exceeds the upper one; a 300x10
    // picture gives maxSide_ 10 and both limits 10.
    const int side = qBound(qMin(kMinSide, maxSide_), qMin(square.width(), square.height()), maxSide_);
    QRect placed(square.topLeft(), QSize(side, side));
    // An out-of-bounds square is ignored, not pulled back inside.
    if (!bounds_.contains(placed))
        return;
    setGeometry(placed);
    update();
}

void ProfileThumbRubber::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The picture as it lies under this square, without the veil.
    painter.drawPixmap(rect(), picture_,
                       QRectF(QPointF(x() - bounds_.x(), y() - bounds_.y()) * picture_.devicePixelRatio(),
                              QSizeF(size()) * picture_.devicePixelRatio()));
    painter.setPen(Palette::cropFrame());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const char* const corners[] = {":/resource/setting/lefttop.png", ":/resource/setting/righttop.png",
                                   ":/resource/setting/leftbottom.png", ":/resource/setting/rightbottom.png"};
    for (int i = 0; i < 4; ++i) {
        const QPixmap grip = PictureLoader::load(corners[i]);
        const QSize gripSize = grip.size() / grip.devicePixelRatio();
        // Grip i follows the order of corners: even i sits on the left, i below 2 on the top, each
        // 1 pixel inside the frame.
        const int gx = (i % 2 == 0) ? 1 : width() - 1 - gripSize.width();
        const int gy = (i < 2) ? 1 : height() - 1 - gripSize.height();
        painter.drawPixmap(QRect(QPoint(gx, gy), gripSize), grip);
    }
}

void ProfileThumbRubber::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressGlobal_ = event->globalPos();
    pressGeometry_ = geometry();
    const QPoint p = event->pos();
    // A corner zone needs both a vertical and a horizontal edge within kGrip (14) pixels; a press
    // near one edge only still moves.
    const bool left = p.x() < kGrip;
    const bool right = p.x() >= width() - kGrip;
    const bool top = p.y() < kGrip;
    const bool bottom = p.y() >= height() - kGrip;
    if ((left || right) && (top || bottom)) {
        drag_ = Resize;
        // The anchor is the opposite corner; right()+1 and bottom()+1 give the true far edge since
        // QRect::right() is left+width-1. Geometry (50,0,200,200) pressed top-left gives anchor
        // (250,200).
        anchor_ = QPoint(left ? pressGeometry_.right() + 1 : pressGeometry_.left(),
                         top ? pressGeometry_.bottom() + 1 : pressGeometry_.top());
    } else {
        drag_ = Move;
    }
}

void ProfileThumbRubber::mouseMoveEvent(QMouseEvent* event)
{
    if (drag_ == None || !(event->buttons() & Qt::LeftButton))
        return;
    // Global positions keep the reference fixed while the widget itself moves under the mouse.
    const QPoint delta = event->globalPos() - pressGlobal_;
    if (drag_ == Move) {
        const QRect moved = pressGeometry_.translated(delta);
        // Only while the whole square stays on the picture.
        if (bounds_.contains(moved))
            move(moved.topLeft());
        return;
    }
    // The dragged corner follows the mouse; the side is its larger distance to the anchor.
    const bool anchorLeft = anchor_.x() == pressGeometry_.left();
    const bool anchorTop = anchor_.y() == pressGeometry_.top();
    const QPoint dragged = QPoint(anchorLeft ? pressGeometry_.right() + 1 : pressGeometry_.left(),
                                  anchorTop ? pressGeometry_.bottom() + 1 : pressGeometry_.top()) +
                           delta;
    const int dx = dragged.x() - anchor_.x();
    const int dy = dragged.y() - anchor_.y();
    // Example: anchor (250,200), pressed top-left, delta (30,10): dragged (80,10), dx -170, dy
    // -190, side 190, giving the square (60,10,190,190).
    const int side = qBound(qMin(kMinSide, maxSide_), qMax(qAbs(dx), qAbs(dy)), maxSide_);
    const int x = anchorLeft ? anchor_.x() : anchor_.x() - side;
    const int y = anchorTop ? anchor_.y() : anchor_.y() - side;
    const QRect resized(x, y, side, side);
    // A resize that would leave the picture is dropped; the square keeps its last accepted
    // geometry.
    if (bounds_.contains(resized)) {
        setGeometry(resized);
        update();
    }
}

void ProfileThumbRubber::mouseReleaseEvent(QMouseEvent* event)
{
    // Ends the drag; moves without a held left button were already ignored.
    if (event->button() == Qt::LeftButton)
        drag_ = None;
}
