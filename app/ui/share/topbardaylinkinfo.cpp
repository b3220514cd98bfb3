#include "ui/share/topbardaylinkinfo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include "ui/kit/custombutton.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"

TopBarDaylinkInfo::TopBarDaylinkInfo(const HistoryContain& entry, QWidget* parent)
    : QWidget(parent), info_(entry.getKeyInfo())
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 0, 0);
    layout->setSpacing(0);
    // The link picture, as on "Share Link" elsewhere: the cross is the sharing panel's close button,
    // and a second cross on the card read as a second way to close it.
    share_ = new CustomButton(":resource/common/sharelink_normal.png", ":resource/common/sharelink_focus.png", this);
    share_->setObjectName("shareButton");
    share_->setToolTip(tr("Share Link"));
    share_->setAccessibleName(tr("Share Link"));
    share_->setCursor(Qt::PointingHandCursor);
    connect(share_, &QPushButton::clicked, this, &TopBarDaylinkInfo::shareLinkPushed);
    layout->addWidget(share_, 0, Qt::AlignVCenter);
    text_ = new QLabel(this);
    text_->setFont(ScaledFont::title());
    text_->setAlignment(Qt::AlignCenter);
    text_->setStyleSheet(Palette::sheet("color: @text;"));
    layout->addWidget(text_, 1);
    // Keeps the text centred against the button on the left.
    layout->addSpacing(share_->sizeHint().width());
    timer_ = new QTimer(this);
    timer_->setInterval(60000);
    connect(timer_, &QTimer::timeout, this, &TopBarDaylinkInfo::refresh);
    refresh();
    if (info_.getRemainSec() >= 1)
        timer_->start();
}

void TopBarDaylinkInfo::refresh()
{
    const qint64 left = info_.getRemainSec();
    text_->setText(left < 1 ? tr("Expired") : tr("Exp.%1h %2m").arg(left / 3600).arg((left % 3600) / 60));
    share_->setVisible(left >= 1);
    if (left < 1)
        timer_->stop();
}

QString TopBarDaylinkInfo::expText() const { return text_->text(); }

bool TopBarDaylinkInfo::isShareVisible() const { return !share_->isHidden(); }
