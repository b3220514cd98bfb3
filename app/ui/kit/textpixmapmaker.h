#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

// A text drawn once into a transparent pixmap exactly the size of its bounding box, for
// buttons that show a text in a different colour per state.
class TextPixmapMaker {
public:
    static TextPixmapMaker* instance();
    static void cleanUp();

    QPixmap make(const QString& text, const QFont& font, const QColor& color) const;

    virtual ~TextPixmapMaker() = default;

private:
    TextPixmapMaker() = default;
    static TextPixmapMaker* instance_;
};
