/*
 * A small grey label showing a card's time of day, pinned to its own bottom edge with the caller's
 * bottom margin and horizontal alignment.
 */
#include "ui/room/timebar.h"

#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"
#include "ui/kit/timeformatprovider.h"

TimeBar::TimeBar(const QDateTime& time, int bottomMargin, Qt::Alignment horizontal, QWidget* parent) : QLabel(parent)
{
    setFont(ScaledFont::detail());
    setStyleSheet(Palette::sheet("color: @secondaryText;"));
    setAlignment(horizontal | Qt::AlignBottom);
    setContentsMargins(4, 0, 4, bottomMargin);
    setText(TimeFormatProvider::instance()->getTime(time));
}
