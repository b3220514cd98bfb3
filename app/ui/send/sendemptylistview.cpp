#include "ui/send/sendemptylistview.h"

#include <QEvent>
#include <QMouseEvent>

#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"

SendEmptyListView::SendEmptyListView(QWidget* parent) : QLabel(parent)
{
    setFont(ScaledFont(13));
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(Palette::sheet(
        "background-color: @listBackground; border-top: 1px solid @divider; border-bottom: 1px solid @divider;"));
    retranslate();
}

void SendEmptyListView::retranslate()
{
    setText(Palette::sheet(tr("<font color=\"@faintText\">Click Here Or Drag & Drop<br>To Send Files</font>")));
}

void SendEmptyListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void SendEmptyListView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QLabel::changeEvent(event);
}
