/*
 * A borderless read-only comment view with a transparent background, given a fixed height once, at
 * construction, by heightFor.
 */
#include "ui/room/commentbar.h"

#include <QTextDocument>

#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"

CommentBar::CommentBar(const QString& comment, QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setFont(ScaledFont::note());
    setStyleSheet(Palette::sheet("QPlainTextEdit { color: @secondaryText; background: transparent; border: none; }"));
    setContentsMargins(0, 0, 0, 0);
    document()->setDocumentMargin(0);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setPlainText(comment);
    setFixedHeight(heightFor(comment, font()));
}

// Lays the text out in a scratch document with the same font and no margin at 199 pixels wide. The
// height is that layout's height plus 16, at most 100; longer text scrolls. A layout 30 high gives
// 46, and one 90 high gives 100.
int CommentBar::heightFor(const QString& text, const QFont& font)
{
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    doc.setPlainText(text);
    doc.setTextWidth(199);
    return qMin(100, int(doc.size().height()) + 16);
}
