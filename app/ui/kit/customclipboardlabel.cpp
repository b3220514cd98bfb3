#include "ui/kit/customclipboardlabel.h"

#include <QMouseEvent>
#include <QToolTip>

CustomClipBoardLabel::CustomClipBoardLabel(QWidget* parent) : QLabel(parent) {}

void CustomClipBoardLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (!toolTip().isEmpty())
        QToolTip::showText(event->globalPos(), toolTip(), this);
    emit clickClipBoard();
    QLabel::mouseReleaseEvent(event);
}
