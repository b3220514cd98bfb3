#include "ui/kit/customlabel.h"

#include <QFontMetrics>

CustomLabel::CustomLabel(QWidget* parent) : QLabel(parent) {}

CustomLabel::CustomLabel(const QString& text, QWidget* parent) : QLabel(parent) { setText(text); }

void CustomLabel::setText(const QString& text)
{
    full_ = text;
    setToolTip(QString());
    elide();
}

QSize CustomLabel::sizeHint() const
{
    // Asks for room for the whole text, not for what is shown at the current width.
    const QMargins m = contentsMargins();
    return QSize(fontMetrics().horizontalAdvance(full_) + m.left() + m.right() + 2 * margin(),
                 QLabel::sizeHint().height());
}

QSize CustomLabel::minimumSizeHint() const
{
    // Short enough to let a layout squeeze it; the text is elided instead.
    return QSize(0, QLabel::minimumSizeHint().height());
}

void CustomLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void CustomLabel::elide()
{
    const int width = contentsRect().width();
    QLabel::setText(width > 0 ? fontMetrics().elidedText(full_, Qt::ElideRight, width) : full_);
}
