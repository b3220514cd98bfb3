/*
 * Paints word-wrapped text, one line per strip of line spacing from the top. visibleLines does the
 * wrapping for the current size. The tool tip holds the whole text, so an elided label can still
 * be read.
 */
#include "ui/kit/custommultilinelabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

CustomMultiLineLabel::CustomMultiLineLabel(QWidget* parent) : QWidget(parent) {}

void CustomMultiLineLabel::setText(const QString& text)
{
    text_ = text;
    setToolTip(text);
    update();
}

void CustomMultiLineLabel::setColor(const QColor& color)
{
    color_ = color;
    update();
}

QStringList CustomMultiLineLabel::visibleLines() const
{
    QStringList lines;
    const QFontMetrics metrics(font());
    const int lineHeight = metrics.lineSpacing();
    // Counts whole lines that fit: a height of 50 with spacing 16 gives 3. The count is at least
    // 1, and the inner qMax prevents dividing by zero.
    const int maxLines = qMax(1, height() / qMax(1, lineHeight));
    QTextLayout layout(text_, font());
    QTextOption option;
    // A word wider than the widget is broken inside the word.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width());
        const QString piece = text_.mid(line.textStart(), line.textLength());
        if (lines.size() == maxLines - 1) {
            // The last line that fits carries the rest of the text, elided.
            const QString rest = text_.mid(line.textStart()).simplified();
            // simplified folds the remaining newlines and runs of spaces into single spaces, so
            // elidedText measures a single line.
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width()));
            break;
        }
        // Trimmed so that spaces left at a break do not shift the line.
        lines.append(piece.trimmed());
    }
    layout.endLayout();
    return lines;
}

void CustomMultiLineLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(color_);
    const int lineHeight = QFontMetrics(font()).lineSpacing();
    int y = 0;
    for (const QString& line : visibleLines()) {
        painter.drawText(QRect(0, y, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}
