/*
 * An underlined text button drawn from a text pixmap in a normal and a hover colour. It keeps its
 * text and point size so setColors can redraw it in new colours later.
 */
#include "ui/room/cardtextbutton.h"

#include "ui/kit/scaledfont.h"

CardTextButton::CardTextButton(const QString& text, int pointSize, const QColor& normal, const QColor& hover,
                               QWidget* parent)
    : CustomButton(parent), text_(text), pointSize_(pointSize)
{
    setCursor(Qt::PointingHandCursor);
    setSpacing(0);
    setColors(normal, hover);
}

void CardTextButton::setColors(const QColor& normal, const QColor& hover)
{
    setTextPixmap(text_, ScaledFont(pointSize_, true), normal, hover);
}
