/*
 * Paints the drag overlay over the whole room: a shade fill, the drop picture centred 25 pixels
 * above the middle, the caption centred 70 pixels below the middle, and a rounded frame.
 */
#include "ui/room/slavedragbg.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/kit/palette.h"
#include "ui/kit/pictureloader.h"
#include "ui/kit/scaledfont.h"

SlaveDragBG::SlaveDragBG(QWidget* parent) : QWidget(parent)
{
    // The drop itself is the room's; the overlay only shows where it lands.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString SlaveDragBG::caption() const { return tr("Drop Files Here To Send"); }

void SlaveDragBG::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Palette::shade());
    const QPixmap picture = PictureLoader::load(":resource/room/img_drophere.png");
    // Dividing by the device pixel ratio gives the logical size, so high-resolution pictures keep
    // their intended size.
    const QSize size = picture.size() / picture.devicePixelRatio();
    const QPoint middle = rect().center();
    painter.drawPixmap(QRect(QPoint(middle.x() - size.width() / 2, middle.y() - 25 - size.height() / 2), size),
                       picture);
    const ScaledFont font(20);
    painter.setFont(font);
    painter.setPen(Palette::textOnColour());
    const int textHeight = QFontMetrics(font).height();
    painter.drawText(QRect(0, middle.y() + 70 - textHeight / 2, width(), textHeight), Qt::AlignCenter, caption());
    QPen frame(Palette::dropFrame(), 3);
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    // The frame is inset 5 pixels so its 3-pixel pen is not clipped at the widget's edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(5, 5, -5, -5), 6, 6);
}
