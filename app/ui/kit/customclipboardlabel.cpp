/*
 * Every mouse release the label receives, of any button, shows the click text at the cursor when
 * set, then emits clickClipBoard.
 */
#include "ui/kit/customclipboardlabel.h"

#include <QMouseEvent>
#include <QToolTip>

CustomClipBoardLabel::CustomClipBoardLabel(QWidget* parent) : QLabel(parent) {}

void CustomClipBoardLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (!clickText_.isEmpty())
        QToolTip::showText(event->globalPos(), clickText_, this);
    emit clickClipBoard();
    QLabel::mouseReleaseEvent(event);
}
