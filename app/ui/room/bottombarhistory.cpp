/*
 * Builds the fixed-height foot of a history card from one history entry, and paints its background
 * and top rule. The constructor decides once, from the entry's task type, result and route, which
 * parts appear. Nothing is updated afterwards.
 */
#include "ui/room/bottombarhistory.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"
#include "ui/room/historyoutcome.h"
#include "ui/room/openfolderbutton.h"
#include "ui/room/receivedbar.h"
#include "ui/room/resumebar.h"
#include "ui/room/routetext.h"

BottomBarHistory::BottomBarHistory(const HistoryContain& entry, QWidget* parent) : QWidget(parent)
{
    setFixedHeight(34);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(0);
    const int type = entry.getTransTaskType().getType();
    if (entry.getTransTaskType().isRecv()) {
        layout->addWidget(new OpenFolderButton(entry.getRecvPath(), this), 0, Qt::AlignVCenter);
    }
    // The route as the live card said it last, "Direct, Encrypted" for one.
    const QString route = RouteText::text(entry.getRoute());
    // With no route text, a stretch fills the middle so a trailing bar still sits at the right
    // edge. In that case route_ stays null.
    if (route.isEmpty()) {
        layout->addStretch(1);
    } else {
        route_ = new QLabel(route, this);
        route_->setObjectName("route");
        route_->setFont(ScaledFont::detail());
        route_->setStyleSheet(Palette::sheet("color: @secondaryText;"));
        route_->setAlignment(Qt::AlignCenter);
        layout->addWidget(route_, 1);
    }
    const bool success = HistoryOutcome::isSuccess(entry.getResult());
    // A failed transfer of any kind but the two direct ones gets a resume bar. A successful hybrid
    // send gets a received bar. Every other case shows nothing after the route.
    if (!success && type != TransTaskType::SEND_DIRECT && type != TransTaskType::RECV_DIRECT) {
        resume_ = new ResumeBar(entry, this);
        layout->addWidget(resume_);
    } else if (success && type == TransTaskType::SEND_HYBRID) {
        received_ = new ReceivedBar(entry, this);
        layout->addWidget(received_, 0, Qt::AlignVCenter);
    }
}

void BottomBarHistory::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The fill is inset one pixel on each side, which leaves the outermost pixels unpainted. The
    // line across the top separates the bar from the card above it.
    painter.fillRect(rect().adjusted(1, 1, -1, -1), Palette::barBackground());
    painter.setPen(Palette::cardFrame());
    painter.drawLine(0, 0, width(), 0);
}
