#include "ui/share/topbardaylinkinfo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include "ui/kit/custombutton.h"
#include "ui/kit/scaledfont.h"

TopBarDaylinkInfo::TopBarDaylinkInfo(const HistoryContain& entry, QWidget* parent)
    : QWidget(parent), info_(entry.getKeyInfo())
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 0, 0);
    layout->setSpacing(0);
    share_ = new CustomButton(":resource/sharelink/ic_share_close_normal.png",
                              ":resource/sharelink/ic_share_close_focus.png", this);
    share_->setObjectName("shareButton");
    share_->setToolTip(tr("Share Link"));
    share_->setAccessibleName(tr("Share Link"));
    share_->setCursor(Qt::PointingHandCursor);
    connect(share_, &QPushButton::clicked, this, &TopBarDaylinkInfo::shareLinkPushed);
    layout->addWidget(share_, 0, Qt::AlignVCenter);
    text_ = new QLabel(this);
    text_->setFont(ScaledFont(13));
    text_->setAlignment(Qt::AlignCenter);
    text_->setStyleSheet("color: black;");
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
