#include "ui/toast/toast.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/kit/custombutton.h"
#include "ui/kit/customlabel.h"
#include "ui/kit/custommultilinelabel.h"
#include "ui/kit/palette.h"
#include "ui/kit/pictureloader.h"
#include "ui/kit/scaledfont.h"
#include "ui/kit/sizeconvertor.h"
#include "ui/home/devicelist.h"
#include "ui/kit/hostwindow.h"

Toast::Toast(const NotificationContain& notification, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), notification_(notification)
{
    // A toast never takes the keyboard away from what the user is doing.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    auto* icon = new QLabel(this);
    icon->setFixedSize(50, 50);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(PictureLoader::load(":resource/common/toast_icon.png"));
    layout->addWidget(icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout();
    column->setContentsMargins(6, 0, 0, 0);
    column->setSpacing(0);
    // The close button lies over the top right corner, leaving the column its whole height.
    close_ = new CustomButton(":resource/common/close_x.png", ":resource/common/close_x_pressed.png", this);
    close_->setTrackingCursor(true);
    close_->setGeometry(kWidth - 8 - 16, 6, 16, 16);
    // The profile name comes from another device: shown as typed, never as markup.
    profile_ = new CustomLabel(this);
    profile_->setTextFormat(Qt::PlainText);
    profile_->setText(notification.getProfile());
    profile_->setFont(ScaledFont(11));
    profile_->setStyleSheet(Palette::sheet("color: @text;"));
    profile_->setFixedWidth(200);
    column->addWidget(profile_);
    comment_ = new CustomMultiLineLabel(this);
    comment_->setFont(ScaledFont(10));
    comment_->setColor(Palette::secondaryText());
    comment_->setFixedSize(213, 34);
    comment_->setText(notification.getComment());
    column->addWidget(comment_);
    count_ = new QLabel(this);
    count_->setFont(ScaledFont(8));
    count_->setStyleSheet(Palette::sheet("color: @secondaryText;"));
    count_->setAlignment(Qt::AlignCenter);
    column->addStretch(1);
    column->addWidget(count_);
    layout->addLayout(column, 1);

    connect(close_, &QPushButton::clicked, this, [this] { emit removed(key()); });
    life_ = new QTimer(this);
    life_->setSingleShot(true);
    connect(life_, &QTimer::timeout, this, [this] { emit removed(key()); });
    life_->start(kLifeMs);
    retranslate();
}

QString Toast::countText() const
{
    const SizeConvertor* sizes = SizeConvertor::instance();
    const qint64 bytes = notification_.getFileSize();
    const QString unit = sizes->getUnit(bytes);
    return QString("%1 | %2 %3")
        .arg(tr("%n File(s)", "", notification_.getFileCount()), sizes->convert(bytes, unit), unit);
}

void Toast::retranslate() { count_->setText(countText()); }

void Toast::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void Toast::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::surface());
    painter.setPen(Palette::toastFrame());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void Toast::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !rect().contains(event->pos()))
        return;
    HostWindow::show();
    if (DeviceList* list = DeviceList::existing())
        list->selectDevice(notification_.getPeerDev());
    emit removed(key());
}
