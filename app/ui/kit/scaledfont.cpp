/*
 * Builds fonts from the application's default font, with the point size multiplied by a fixed
 * factor of 1 and with underline and bold. The static helpers fix the size for each recurring
 * role.
 */
#include "ui/kit/scaledfont.h"

#include <QApplication>

ScaledFont::ScaledFont(int pointSize, bool underline, bool bold) : QFont(QApplication::font())
{
    setPointSizeF(pointSize * scaleFactor());
    setUnderline(underline);
    // 75 and 50 are Qt's bold and normal weights on its older weight scale.
    setWeight(bold ? 75 : 50);
}

ScaledFont ScaledFont::title() { return ScaledFont(13); }

ScaledFont ScaledFont::sectionTitle() { return ScaledFont(12, false, true); }

ScaledFont ScaledFont::note() { return ScaledFont(10); }

ScaledFont ScaledFont::detail() { return ScaledFont(9); }

ScaledFont ScaledFont::formError() { return ScaledFont(9); }

double ScaledFont::scaleFactor()
{
    static const double factor = 1.0;
    return factor;
}
