/*
 * Builds the foot of a running transfer's card. Receive tasks get a folder button first, then
 * comes a stretching centred label, then a Pause button whose click is passed on as pausePushed.
 * The label's text comes only from setRateRoute, called from outside as the transfer reports.
 */
#include "ui/room/bottombartranstask.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "task/transtasktype.h"
#include "ui/room/cardtextbutton.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"
#include "ui/kit/sizeconvertor.h"
#include "ui/room/openfolderbutton.h"

BottomBarTransTask::BottomBarTransTask(int taskType, QWidget* parent) : QWidget(parent)
{
    setFixedHeight(34);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(8);
    if (TransTaskType(TransTaskType::Type(taskType)).isRecv())
        layout->addWidget(new OpenFolderButton(this));
    rateRoute_ = new QLabel(this);
    rateRoute_->setFont(ScaledFont::detail());
    rateRoute_->setStyleSheet(Palette::sheet("color: @secondaryText;"));
    rateRoute_->setAlignment(Qt::AlignCenter);
    layout->addWidget(rateRoute_, 1);
    pause_ = new CardTextButton(tr("Pause"), 12, Palette::secondaryText(), Palette::pauseHover(), this);
    pause_->setObjectName("pauseButton");
    connect(pause_, &QPushButton::clicked, this, &BottomBarTransTask::pausePushed);
    layout->addWidget(pause_);
}

// Joins the non-empty parts in the order status, rate, route, separated by a middle dot. With no
// status, a zero rate and route "Relay", the label reads just "Relay"; with all three empty it is
// blank.
void BottomBarTransTask::setRateRoute(double rate, const QString& route, const QString& status)
{
    QStringList parts;
    if (!status.isEmpty())
        parts << status;
    if (rate > 0) {
        // The same units as the sizes on the card ("MB", not "MiB").
        const auto bytes = qint64(rate);
        const auto* sizes = SizeConvertor::instance();
        const QString unit = sizes->getUnit(bytes);
        parts << QString("%1 %2/s").arg(sizes->convert(bytes, unit), unit);
    }
    if (!route.isEmpty())
        parts << route;
    rateRoute_->setText(parts.join(QString::fromUtf8(" \u00b7 ")));
}

QString BottomBarTransTask::rateRouteText() const { return rateRoute_->text(); }

void BottomBarTransTask::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect().adjusted(1, 1, -1, -1), Palette::barBackground());
    painter.setPen(Palette::cardFrame());
    painter.drawLine(0, 0, width(), 0);
}
