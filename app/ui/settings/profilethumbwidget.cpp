/*
 * Shows the own profile picture in a kSide square with a camera button beside it. choose opens a
 * file dialog in the download folder; edit loads the file, shows a notice if it is not a picture,
 * else runs the modal crop editor. Only on Save does it keep the crop in chosen_, show it, set
 * touched_ and emit changed. Nothing is written back here; the store is only read, in
 * savedOrEmpty.
 */
#include "ui/settings/profilethumbwidget.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QStandardPaths>

#include "db/thumbwriter.h"
#include "ui/kit/custombutton.h"
#include "ui/kit/customclippedpixmap.h"
#include "ui/kit/customimage.h"
#include "ui/kit/custompopupwidget.h"
#include "ui/kit/pictureloader.h"
#include "ui/settings/selectprofilethumbwidget.h"

const char* const ProfileThumbWidget::kFilters =
    "All files (*.*);;JPEG (*.jpg *.jpeg);;PNG (*.png);;GIF (*.gif);;BMP (*.bmp);;PCX (*.pcx)";

ProfileThumbWidget::ProfileThumbWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    picture_ = new CustomClippedPixmap(this);
    picture_->setFixedSize(kSide, kSide);
    // Starts with the stored picture, or the empty one if none was stored.
    picture_->setPixmap(savedOrEmpty());
    layout->addWidget(picture_);
    camera_ = new CustomButton(":resource/setting/camera_normal.png", ":resource/setting/camera_normal.png", this);
    camera_->setTrackingCursor(true);
    camera_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(camera_, 0, Qt::AlignBottom);
    connect(camera_, &QPushButton::clicked, this, &ProfileThumbWidget::choose);
}

QPixmap ProfileThumbWidget::savedOrEmpty()
{
    const QPixmap saved = ThumbWriter::instance()->read("self");
    // A null pixmap from the store counts as no picture saved.
    return saved.isNull() ? PictureLoader::load(":/resource/setting/profile_thumb_empty.png") : saved;
}

const QPixmap& ProfileThumbWidget::shown() const { return picture_->pixmap(); }

void ProfileThumbWidget::choose()
{
    QString filter = "All files (*.*)";
    const QString path = QFileDialog::getOpenFileName(
        this, "Trovanti", QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), kFilters, &filter);
    // An empty path means the file dialog was cancelled.
    if (!path.isEmpty())
        edit(path);
}

bool ProfileThumbWidget::edit(const QString& path)
{
    const CustomImage image(path);
    if (image.isNull()) {
        CustomPopUpWidget::ask(tr("Unsupported File Type"), CustomPopUpWidget::CloseOnly);
        return false;
    }
    // The editor is parented to the top-level window and exec() blocks until it is closed.
    SelectProfileThumbWidget editor(image.image(), window());
    // Cancelling the editor still returns true because the file did load; chosen_, touched_ and
    // the shown picture stay unchanged.
    if (editor.exec() != QDialog::Accepted)
        return true;
    chosen_ = QPixmap::fromImage(editor.result());
    picture_->setPixmap(chosen_);
    touched_ = true;
    emit changed();
    return true;
}
