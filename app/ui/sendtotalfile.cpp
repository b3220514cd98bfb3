/*
 * Keeps running counts of the folders and files in a send list plus the summed byte size of the
 * files, and shows them as a "Total" line with the figures at the right. add and remove only
 * change the counters and then call refresh, which rebuilds the whole text; folders add nothing to
 * the size.
 */
#include "ui/sendtotalfile.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>

#include "ui/kit/scaledfont.h"
#include "ui/kit/sizeconvertor.h"

SendTotalFile::SendTotalFile(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(32);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(15, 0, 15, 0);
    caption_ = new QLabel(this);
    value_ = new QLabel(this);
    for (QLabel* label : {caption_, value_}) {
        label->setFont(ScaledFont(10));
        label->setStyleSheet("color: black;");
    }
    layout->addWidget(caption_);
    layout->addStretch(1);
    layout->addWidget(value_);
    refresh();
}

static qint64 sizeOf(const QString& path)
{
    // QFileInfo::size() follows a symbolic link to its target.
    return QFileInfo(path).size();
}

void SendTotalFile::add(const QString& path, bool folder)
{
    if (folder) {
        ++folders_;
    } else {
        ++files_;
        // The size is read at add time; QFileInfo reports 0 for a file that cannot be found.
        bytes_ += sizeOf(path);
    }
    refresh();
}

void SendTotalFile::remove(const QString& path, bool folder)
{
    if (folder) {
        // Clamped at zero so removing more than was added never shows a negative count or size.
        folders_ = qMax(0, folders_ - 1);
    } else {
        files_ = qMax(0, files_ - 1);
        bytes_ = qMax<qint64>(0, bytes_ - sizeOf(path));
    }
    refresh();
}

void SendTotalFile::clear()
{
    folders_ = files_ = 0;
    bytes_ = 0;
    refresh();
}

QString SendTotalFile::text() const
{
    SizeConvertor* conv = SizeConvertor::instance();
    // The one unit picked for bytes_ is used both to convert the number and to label it.
    const QString unit = conv->getUnit(bytes_);
    const QString size = QString("%1 %2").arg(conv->convert(bytes_, unit), unit);
    // Folders only: no size is shown, since folders add no bytes. With both counts at zero the
    // last form is used, e.g. "0 Folders | 0 Files | 0 " plus the unit; 2 folders and 3 files also
    // use it.
    if (folders_ > 0 && files_ == 0)
        return tr("%1 Folders").arg(folders_);
    if (folders_ == 0 && files_ > 0)
        return tr("%1 Files | %2").arg(files_).arg(size);
    return tr("%1 Folders | %2 Files | %3").arg(folders_).arg(files_).arg(size);
}

void SendTotalFile::refresh()
{
    caption_->setText(tr("Total"));
    value_->setText(text());
}
