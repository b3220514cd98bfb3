/*
 * A modal editor that scales the picture to fit a 300x200 view, paints it centred under a veil
 * through an event filter on the view, and lays a ProfileThumbRubber over it with the shown
 * rectangle as its bounds. The rubber paints its own piece without the veil, so the selection
 * stands out. Save maps the rubber's geometry back onto the full picture in cropRect, copies that
 * area into result_ and accepts; Cancel and Ctrl+W reject and leave result_ null.
 */
#include "ui/settings/selectprofilethumbwidget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "ui/kit/palette.h"
#include "ui/kit/pictureloader.h"
#include "ui/kit/scaledfont.h"
#include "ui/settings/profilethumbrubber.h"

SelectProfileThumbWidget::SelectProfileThumbWidget(const QImage& picture, QWidget* parent)
    : QDialog(parent), picture_(picture)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    setFixedSize(kWidth, kHeight);
    setObjectName("SelectProfileThumbWidget");
    setStyleSheet(Palette::sheet("#SelectProfileThumbWidget { background-color: @surface; }"));
    connect(new QShortcut(QKeySequence("Ctrl+W"), this), &QShortcut::activated, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    title_ = new QLabel(this);
    title_->setFixedHeight(44);
    title_->setAlignment(Qt::AlignCenter);
    title_->setFont(ScaledFont(12));
    layout->addWidget(title_);

    view_ = new QWidget(this);
    view_->setFixedSize(kViewWidth, kViewHeight);
    view_->installEventFilter(this);
    layout->addWidget(view_);
    // Drawn sharp on a high-density screen: scaled in device pixels.
    const qreal ratio = PictureLoader::deviceRatio();
    // Example: a 1200x600 picture fits as 300x150, so shownRect_ below becomes (0,25,300,150).
    const QSize shownSize = picture_.size().scaled(kViewWidth, kViewHeight, Qt::KeepAspectRatio);
    // The pixmap holds shownSize times ratio device pixels and is marked with that ratio, so in
    // shownRect_ it fills exactly shownSize logical pixels.
    shown_ = QPixmap::fromImage(picture_.scaled(shownSize * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    shown_.setDevicePixelRatio(ratio);
    shownRect_ = QRect(QPoint((kViewWidth - shownSize.width()) / 2, (kViewHeight - shownSize.height()) / 2), shownSize);
    // As a child of view_ the rubber has its geometry in view coordinates, the same ones
    // shownRect_ uses.
    rubber_ = new ProfileThumbRubber(shown_, shownRect_, view_);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(15, 16, 15, 16);
    buttons->setSpacing(10);
    cancel_ = new QPushButton(this);
    save_ = new QPushButton(this);
    cancel_->setStyleSheet(Palette::sheet(
        "QPushButton { color: @textOnColour; background-color: @greyButton; border: none; border-radius: 2px; }"
        "QPushButton:hover { background-color: @greyButtonHover; }"));
    save_->setStyleSheet(Palette::sheet(
        "QPushButton { color: @textOnColour; background-color: @accent; border: none; border-radius: 2px; }"
        "QPushButton:hover { background-color: @accentHover; }"));
    for (QPushButton* button : {cancel_, save_}) {
        button->setFixedHeight(36);
        // With autoDefault off, Enter does not press whichever button has focus.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &SelectProfileThumbWidget::save);
    retranslate();
}

QRect SelectProfileThumbWidget::cropRect() const
{
    // First into shown-picture coordinates, then scaled by full pixels per shown pixel. Example:
    // 1200x600 shown as (0,25,300,150) with the rubber at (50,25,150,150) gives (50,0,150,150), rx
    // = ry = 4, and the crop (200,0,600,600).
    const QRect square = rubber_->geometry().translated(-shownRect_.topLeft());
    const double rx = double(picture_.width()) / shownRect_.width();
    const double ry = double(picture_.height()) / shownRect_.height();
    const QRect mapped(qRound(square.x() * rx), qRound(square.y() * ry), qRound(square.width() * rx),
                       qRound(square.height() * ry));
    // Clips any rounding overshoot at the picture's edges.
    return mapped.intersected(picture_.rect());
}

void SelectProfileThumbWidget::save()
{
    // Copied from the full-size picture, not from the scaled one on screen.
    result_ = picture_.copy(cropRect());
    accept();
}

bool SelectProfileThumbWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_ && event->type() == QEvent::Paint) {
        QPainter painter(view_);
        painter.fillRect(view_->rect(), Palette::cropBackground());
        painter.drawPixmap(shownRect_, shown_);
        painter.fillRect(shownRect_, Palette::cropShade());
        // Returning true means view_ does no painting of its own; the veil covers only the
        // picture, not the background around it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void SelectProfileThumbWidget::keyPressEvent(QKeyEvent* event)
{
    // Escape does not throw the selection away; "Cancel" does.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SelectProfileThumbWidget::retranslate()
{
    setWindowTitle(tr("Edit Profile Picture"));
    title_->setText(tr("Edit Profile Picture"));
    cancel_->setText(tr("Cancel"));
    save_->setText(tr("Save"));
}

void SelectProfileThumbWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}
