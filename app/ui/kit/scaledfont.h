#pragma once

#include <QFont>

// The font every screen uses: a point size, underline and bold, scaled once for the platform
// (the factor is 1 here; Qt's own device-pixel ratio takes care of high-DPI screens).
class ScaledFont : public QFont {
public:
    explicit ScaledFont(int pointSize, bool underline = false, bool bold = false);

    static double scaleFactor();
};
