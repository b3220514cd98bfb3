/*
 * Builds a name-to-colour table from the same TROVANTI_PALETTE list the header's accessors use. It
 * then fills style-sheet templates by finding each @name and looking the name up in the table.
 */
#include "ui/kit/palette.h"

#include <QtGlobal>

namespace Palette {

namespace {

struct Named {
    const char* name;
    QRgb argb;
};

#define TROVANTI_PALETTE_ENTRY(name, argb) {#name, argb},
// One entry per palette line, in the list's order, such as {"text", 0xff000000}.
const Named kNamed[] = {TROVANTI_PALETTE(TROVANTI_PALETTE_ENTRY)};
#undef TROVANTI_PALETTE_ENTRY

bool isNameChar(QChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

QString css(const QColor& colour)
{
    if (colour.alpha() == 255)
        return colour.name();
    // A see-through colour such as dim, 0x99000000, becomes "rgba(0, 0, 0, 153)", with alpha from
    // 0 to 255.
    return QString("rgba(%1, %2, %3, %4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alpha());
}

QString sheet(const QString& templ)
{
    QString out;
    out.reserve(templ.size() + 32);
    int i = 0;
    while (i < templ.size()) {
        // A name starts with a letter: "@2x" in a picture's file name is no colour.
        if (templ.at(i) != '@' || i + 1 >= templ.size() || !templ.at(i + 1).isLetter()) {
            out += templ.at(i++);
            continue;
        }
        // A name runs over ASCII letters and digits, so "@text;" stops at the semicolon and gives
        // text.
        int end = i + 1;
        while (end < templ.size() && isNameChar(templ.at(end)))
            ++end;
        const QString name = templ.mid(i + 1, end - i - 1);
        bool found = false;
        for (const Named& named : kNamed) {
            if (name == QLatin1String(named.name)) {
                out += css(QColor::fromRgba(named.argb));
                found = true;
                break;
            }
        }
        if (!found) {
            qWarning("Palette: no colour named \"%s\"", qPrintable(name));
            // An unknown name is copied with its @, so the sheet keeps it as written.
            out += templ.mid(i, end - i);
        }
        i = end;
    }
    return out;
}

QString sheet(const char* templ) { return sheet(QString::fromLatin1(templ)); }

}  // namespace Palette
