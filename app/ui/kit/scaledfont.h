#pragma once

#include <QFont>

// The font every screen uses: a point size, underline and bold, scaled once for the platform
// (the factor is 1 here; Qt's own device-pixel ratio takes care of high-DPI screens).
class ScaledFont : public QFont {
public:
    explicit ScaledFont(int pointSize, bool underline = false, bool bold = false);

    // The sizes that recur for the same role.
    static ScaledFont title();         // 13 pt: a window's, pop-up's or card's title
    static ScaledFont sectionTitle();  // 12 pt bold: a part of a settings page or form
    static ScaledFont note();          // 10 pt: a card's notes, expiries and comments
    static ScaledFont detail();        // 9 pt: a card's time, route and download count
    static ScaledFont formError();     // 9 pt: a form's error message

    static double scaleFactor();
};
