/*
 * Paints the bottom strip of a room: a background picture stretched over the whole widget and,
 * while the caption is visible, one centred line of text. The widget ignores the mouse, so clicks
 * pass through it to the widgets below.
 */
#include "ui/room/roombottombar.h"

#include <QPainter>

#include "ui/kit/palette.h"
#include "ui/kit/pictureloader.h"
#include "ui/kit/scaledfont.h"

RoomBottomBar::RoomBottomBar(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString RoomBottomBar::caption() const { return tr("Click Here Or Drag & Drop To Send Files"); }

void RoomBottomBar::setCaptionVisible(bool visible)
{
    captionVisible_ = visible;
    update();
}

void RoomBottomBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), PictureLoader::load(":resource/room/room_bottom_bg.png"));
    if (!captionVisible_)
        return;
    const ScaledFont font(10);
    painter.setFont(font);
    painter.setPen(Palette::faintText());
    const int textHeight = QFontMetrics(font).height();
    // The text's bottom edge sits 20 pixels above the widget's bottom edge, whatever the font
    // height.
    painter.drawText(QRect(0, height() - 20 - textHeight, width(), textHeight), Qt::AlignCenter, caption());
}
