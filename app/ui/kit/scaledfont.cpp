#include "ui/kit/scaledfont.h"

#include <QApplication>

ScaledFont::ScaledFont(int pointSize, bool underline, bool bold) : QFont(QApplication::font())
{
    setPointSizeF(pointSize * scaleFactor());
    setUnderline(underline);
    setWeight(bold ? 75 : 50);
}

double ScaledFont::scaleFactor()
{
    static const double factor = 1.0;
    return factor;
}
