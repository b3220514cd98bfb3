/*
 * Header of a notification card: a centred title between two stretches, a delete button at the
 * right and a separator line along the bottom. While loading, the title reads "Loading..." and the
 * delete button is hidden. Otherwise the title reads "Incoming Files" and the button is shown.
 */
#include "ui/room/topbarnotification.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "ui/kit/custombutton.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"

TopBarNotification::TopBarNotification(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(34);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 10, 0);
    layout->setSpacing(0);
    delete_ = new CustomButton(":resource/common/close_x.png", ":resource/common/close_x_pressed.png", this);
    delete_->setObjectName("deleteButton");
    delete_->setCursor(Qt::PointingHandCursor);
    connect(delete_, &QPushButton::clicked, this, &TopBarNotification::removePushed);
    title_ = new QLabel(this);
    title_->setFont(ScaledFont::title());
    title_->setStyleSheet(Palette::sheet("color: @text;"));
    title_->setAlignment(Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(title_);
    layout->addStretch(1);
    layout->addWidget(delete_, 0, Qt::AlignVCenter);
    // Starts in the idle state, which sets the title text and makes the button visible.
    setLoading(false);
}

void TopBarNotification::setLoading(bool on)
{
    title_->setText(on ? tr("Loading...") : tr("Incoming Files"));
    delete_->setVisible(!on);
}

QString TopBarNotification::title() const { return title_->text(); }

void TopBarNotification::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Palette::cardFrame());
    // Drawing at height() - 1 keeps the line on the widget's last pixel row instead of just
    // outside it.
    painter.drawLine(0, height() - 1, width(), height() - 1);
}
