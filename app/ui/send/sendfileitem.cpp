#include "ui/send/sendfileitem.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/loadthumbthreadfunc.h"
#include "db/thumbnailprovider.h"
#include "ui/kit/customlabel.h"
#include "ui/kit/palette.h"
#include "ui/kit/pictureloader.h"
#include "ui/kit/scaledfont.h"
#include "ui/kit/sizeconvertor.h"

SendFileItem::SendFileItem(const QString& path, QWidget* parent) : QWidget(parent), path_(path)
{
    const QFileInfo info(path);
    folder_ = info.isDir();
    setFixedHeight(56);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(9, 0, 16, 0);
    layout->setSpacing(10);

    auto* picture = new QLabel(this);
    picture->setFixedSize(48, 48);
    picture->setAlignment(Qt::AlignCenter);
    const QPixmap pixmap = folder_ ? ThumbnailProvider::instance()->getFolderPixmap(false)
                                   : ThumbnailProvider::instance()->getPixmap(info.suffix(), false);
    picture->setPixmap(
        pixmap.scaled(QSize(48, 48) * pixmap.devicePixelRatio(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(picture);
    if (!folder_) {
        // A picture file shows itself once decoded away from the window's thread.
        const qreal ratio = picture->devicePixelRatioF();
        LoadThumbThreadFunc::load(path, QSize(48, 48) * ratio, picture, [this, picture, ratio](const QImage& image) {
            if (image.isNull())
                return;
            QPixmap thumb = QPixmap::fromImage(image);
            thumb.setDevicePixelRatio(ratio);
            picture->setPixmap(thumb);
            thumbShown_ = true;
        });
    }

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addStretch(1);
    auto* name = new CustomLabel(info.fileName().isEmpty() ? path : info.fileName(), this);
    name->setFont(ScaledFont(11));
    name->setStyleSheet(Palette::sheet("color: @titleText;"));
    texts->addWidget(name);
    auto* size = new QLabel(this);
    size->setFont(ScaledFont(9));
    size->setStyleSheet(Palette::sheet("color: @hintText;"));
    if (!folder_) {
        SizeConvertor* conv = SizeConvertor::instance();
        const QString unit = conv->getUnit(info.size());
        size->setText(QString("%1 %2").arg(conv->convert(info.size(), unit), unit));
    }
    texts->addWidget(size);
    texts->addStretch(1);
    layout->addLayout(texts, 1);

    remove_ = new QPushButton(this);
    remove_->setFixedSize(20, 20);
    remove_->setIcon(QIcon(PictureLoader::load(":resource/common/close_x.png")));
    remove_->setIconSize(QSize(12, 12));
    remove_->setCursor(Qt::PointingHandCursor);
    remove_->setStyleSheet("QPushButton { border: none; background: transparent; }");
    layout->addWidget(remove_);
    connect(remove_, &QPushButton::clicked, this, [this] { emit removeRequested(this); });
}

void SendFileItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::surface());
    painter.setPen(Palette::divider());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
