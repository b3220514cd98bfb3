/*
 * Builds a notification card's body: the sender's comment and the file totals in a column on the
 * left, and a 60×60 picture on the right.
 */
#include "ui/room/middlebarnotification.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/room/commentbar.h"
#include "ui/kit/pictureloader.h"
#include "ui/room/totalfileinfo.h"

MiddleBarNotification::MiddleBarNotification(const NotificationContain& n, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    auto* left = new QVBoxLayout();
    left->setSpacing(6);
    left->addStretch(1);
    comment_ = new CommentBar(n.getComment(), this);
    left->addWidget(comment_);
    fileInfo_ = new TotalFileInfo(this);
    // Nothing has moved yet, so the offered count and size serve as both the total and the
    // transferred figures.
    fileInfo_->setInfo(n.getFileCount(), n.getFileCount(), n.getFileSize(), n.getFileSize());
    left->addWidget(fileInfo_);
    layout->addLayout(left, 1);

    auto* picture = new QLabel(this);
    picture->setFixedSize(60, 60);
    picture->setAlignment(Qt::AlignCenter);
    QPixmap pixmap;
    // The generic file icon is used when there is no thumbnail or it cannot be decoded.
    if (n.getThumb().isEmpty() || !pixmap.loadFromData(n.getThumb()))
        pixmap = PictureLoader::load(":/resource/filethumb/icon_file.png");
    // The picture is scaled in device pixels and then tagged with the ratio. At ratio 2 it is a
    // 120×120 bitmap shown at 60×60 logical size.
    const qreal ratio = devicePixelRatioF();
    pixmap = pixmap.scaled(QSize(60, 60) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(ratio);
    picture->setPixmap(pixmap);
    layout->addWidget(picture, 0, Qt::AlignCenter);
}
