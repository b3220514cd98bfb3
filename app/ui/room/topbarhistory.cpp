/*
 * Builds a history card's 34-pixel header. For a successful upload shown in the share view it
 * embeds the daylink widget. Otherwise it shows a centred outcome label, coloured as text on
 * success and as a warning on anything else. In both cases a remove button sits at the right. The
 * button's click and the daylink's share click are forwarded as this widget's signals, and a line
 * along the bottom edge separates the header from the card body.
 */
#include "ui/room/topbarhistory.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "ui/room/historyoutcome.h"
#include "ui/kit/custombutton.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"
#include "ui/share/topbardaylinkinfo.h"

TopBarHistory::TopBarHistory(const HistoryContain& entry, bool inShareView, QWidget* parent) : QWidget(parent)
{
    setFixedHeight(34);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 10, 0);
    layout->setSpacing(0);
    remove_ = new CustomButton(":resource/common/close_x.png", ":resource/common/close_x_pressed.png", this);
    remove_->setObjectName("removeButton");
    remove_->setToolTip(tr("Delete This History"));
    remove_->setAccessibleName(tr("Delete This History"));
    remove_->setCursor(Qt::PointingHandCursor);
    connect(remove_, &QPushButton::clicked, this, &TopBarHistory::removePushed);
    const int type = entry.getTransTaskType().getType();
    if (inShareView && type == TransTaskType::SEND_UPLOAD && HistoryOutcome::isSuccess(entry.getResult())) {
        daylink_ = new TopBarDaylinkInfo(entry, this);
        connect(daylink_, &TopBarDaylinkInfo::shareLinkPushed, this, &TopBarHistory::shareLinkPushed);
        layout->addWidget(daylink_, 1);
    } else {
        // The spacer equals the remove button's width plus the 10-pixel right margin, so the
        // centred outcome sits in the middle of the whole bar rather than of the space left of the
        // button.
        layout->addSpacing(remove_->sizeHint().width() + 10);
        outcome_ = new QLabel(HistoryOutcome::text(type, entry.getResult()), this);
        outcome_->setFont(ScaledFont::title());
        outcome_->setAlignment(Qt::AlignCenter);
        outcome_->setStyleSheet(
            Palette::sheet(HistoryOutcome::isSuccess(entry.getResult()) ? "color: @text;" : "color: @warning;"));
        layout->addWidget(outcome_, 1);
    }
    layout->addWidget(remove_, 0, Qt::AlignVCenter);
}

// Empty when the daylink widget was built instead of the outcome label.
QString TopBarHistory::outcomeText() const { return outcome_ ? outcome_->text() : QString(); }

void TopBarHistory::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Palette::cardFrame());
    painter.drawLine(0, height() - 1, width(), height() - 1);
}
