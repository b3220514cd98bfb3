/*
 * Shows this device's picture and name in a single-instance row of the home card, with an arrow
 * painted at the right edge. reload reads both at construction and whenever ProfileNotice reports
 * a change. A left release inside the widget replaces any open LogoutWidget with a new one placed
 * below it, and menu_ is a QPointer, so it reads null once the menu is gone.
 */
#include "ui/home/userinfowidget.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSysInfo>

#include "core/globalconfig.h"
#include "db/thumbwriter.h"
#include "ui/kit/customclippedpixmap.h"
#include "ui/kit/customlabel.h"
#include "ui/kit/palette.h"
#include "ui/kit/pictureloader.h"
#include "ui/kit/profilenotice.h"
#include "ui/kit/scaledfont.h"
#include "ui/account/logoutwidget.h"

UserInfoWidget* UserInfoWidget::instance_ = nullptr;

UserInfoWidget* UserInfoWidget::instance(QWidget* parent)
{
    if (!instance_)
        instance_ = new UserInfoWidget(parent);
    return instance_;
}

void UserInfoWidget::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

UserInfoWidget::UserInfoWidget(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    // Room at the right for the arrow.
    layout->setContentsMargins(0, 0, 24, 0);
    layout->setSpacing(7);
    picture_ = new CustomClippedPixmap(this);
    picture_->setFixedSize(27, 27);
    layout->addWidget(picture_);
    name_ = new CustomLabel(this);
    name_->setFont(ScaledFont(9));
    name_->setStyleSheet(Palette::sheet("color: @textOnColour;"));
    layout->addWidget(name_);
    connect(ProfileNotice::instance(), &ProfileNotice::changed, this, &UserInfoWidget::reload);
    reload();
}

UserInfoWidget::~UserInfoWidget()
{
    delete menu_;
    if (instance_ == this)
        instance_ = nullptr;
}

void UserInfoWidget::reload()
{
    const QPixmap own = ThumbWriter::instance()->read("self");
    // Uses the saved self thumbnail, or the empty placeholder when none is saved.
    picture_->setPixmap(own.isNull() ? PictureLoader::load(":/resource/setting/profile_thumb_empty.png") : own);
    // A device without a profile name (no GECOS name, no USER) goes by its host name.
    QString name = GlobalConfig::instance()->getProfile();
    if (name.isEmpty())
        name = QSysInfo::machineHostName();
    name_->setText(name);
    // Wide enough for the whole name up to 100 pixels; longer names are elided there.
    name_->setFixedWidth(qMin(kNameWidth, name_->fontMetrics().horizontalAdvance(name) + 2));
    setToolTip(name);
    adjustSize();
}

QString UserInfoWidget::profileName() const { return name_->text(); }

QPixmap UserInfoWidget::picture() const { return picture_->pixmap(); }

void UserInfoWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap arrow = PictureLoader::load(":resource/master/ic_profile_arrow.png");
    const QSize size = arrow.size() / arrow.devicePixelRatio();
    // Drawn 11 pixels in from the right, inside the 24-pixel margin, and 8 pixels above the
    // vertical centre.
    painter.drawPixmap(QRect(QPoint(width() - 11 - size.width(), (height() - size.height()) / 2 - 8), size), arrow);
}

void UserInfoWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release inside the widget opens the menu, so dragging out before letting go does
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        openMenu();
    QWidget::mouseReleaseEvent(event);
}

void UserInfoWidget::openMenu()
{
    // Keeps a single menu; when the menu is already gone, the QPointer is null and the delete does
    // nothing.
    delete menu_;
    menu_ = new LogoutWidget(this);
    // Placed in screen coordinates, 38 pixels down and 56 pixels left of the widget's centre.
    menu_->move(mapToGlobal(QPoint(width() / 2 - 56, 38)));
    menu_->show();
    menu_->activateWindow();
    menu_->setFocus();
}
