#include "ui/share/daylinklinkurl.h"

#include <limits>

#include <QClipboard>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QTimer>

#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"

DaylinkLinkURL::DaylinkLinkURL(QWidget* parent) : CustomClipBoardLabel(parent)
{
    setFont(ScaledFont(8, true));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(14);
    // The card decides the width; the address fits itself into it (showUrl) instead of widening it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    expiry_ = new QTimer(this);
    expiry_->setSingleShot(true);
    connect(expiry_, &QTimer::timeout, this, &DaylinkLinkURL::expire);
    connect(this, &CustomClipBoardLabel::clickClipBoard, this, &DaylinkLinkURL::copy);
}

DaylinkLinkURL::DaylinkLinkURL(const HistoryKeyInfo& info, QWidget* parent) : DaylinkLinkURL(parent)
{
    updateInfo(info);
}

void DaylinkLinkURL::updateLinkUrl(const QString& url)
{
    url_ = url;
    showUrl();
    showValid();
}

void DaylinkLinkURL::updateInfo(const HistoryKeyInfo& info)
{
    url_ = info.getUrl();
    showUrl();
    expiry_->stop();
    const qint64 left = info.getRemainSec();
    if (left < 1) {
        expire();
        return;
    }
    showValid();
    // A QTimer interval is an int of milliseconds: a share lives a day, far below the limit.
    expiry_->start(int(qMin<qint64>(left * 1000, std::numeric_limits<int>::max())));
}

void DaylinkLinkURL::resizeEvent(QResizeEvent* event)
{
    CustomClipBoardLabel::resizeEvent(event);
    showUrl();
}

void DaylinkLinkURL::showUrl()
{
    const int room = contentsRect().width();
    setText(room > 0 ? fontMetrics().elidedText(url_, Qt::ElideMiddle, room) : url_);
}

void DaylinkLinkURL::showValid()
{
    expired_ = false;
    setStyleSheet(Palette::sheet("color: @link;"));
    // Hovering only says what a click does; that it was copied is said after the click.
    setToolTip(tr("Click To Copy The Link"));
    setClickText(tr("The Key Has Been Copied To Clipboard!"));
}

void DaylinkLinkURL::expire()
{
    expired_ = true;
    setStyleSheet(Palette::sheet("color: @expiredLink;"));
    setToolTip(tr("The Key Is Expired"));
    setClickText(QString());
}

void DaylinkLinkURL::copy()
{
    if (expired_ || url_.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(url_);
}
