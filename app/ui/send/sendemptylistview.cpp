#include "ui/send/sendemptylistview.h"

#include <QEvent>
#include <QMouseEvent>

#include "ui/kit/scaledfont.h"

SendEmptyListView::SendEmptyListView(QWidget* parent) : QLabel(parent)
{
    setFont(ScaledFont(13));
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet("background-color: #ECECEC; border-top: 1px solid #E7E7E7; border-bottom: 1px solid #E7E7E7;");
    retranslate();
}

void SendEmptyListView::retranslate()
{
    setText(tr("<font color=\"#C6C6C6\">Click Here Or Drag & Drop<br>To Send Files</font>"));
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
