#include "ui/send/sendtotalfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>

#include "ui/kit/palette.h"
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
        label->setStyleSheet(Palette::sheet("color: @text;"));
    }
    layout->addWidget(caption_);
    layout->addStretch(1);
    layout->addWidget(value_);
    refresh();
}

SendTotalFile::Content SendTotalFile::contentOf(const QString& path, bool folder)
{
    Content content;
    if (!folder) {
        // QFileInfo::size() follows a symbolic link to its target.
        content.files = 1;
        content.bytes = QFileInfo(path).size();
        return content;
    }
    // The files a send of the folder takes: the same walk as the transfer's list, which does not
    // enter symlinked folders and sends symlinked files as their targets.
    QDirIterator it(path, QStringList() << "*", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++content.files;
        content.bytes += it.fileInfo().size();
    }
    return content;
}

void SendTotalFile::add(const QString& path, bool folder)
{
    if (folder)
        ++folders_;
    const Content content = contentOf(path, folder);
    // Kept per row, so that removing it takes away what it added even if the disk changed since.
    counted_.insert(path, content);
    files_ += content.files;
    bytes_ += content.bytes;
    refresh();
}

void SendTotalFile::remove(const QString& path, bool folder)
{
    if (folder)
        folders_ = qMax(0, folders_ - 1);
    const Content content = counted_.take(path);
    files_ = qMax(0, files_ - content.files);
    bytes_ = qMax<qint64>(0, bytes_ - content.bytes);
    refresh();
}

void SendTotalFile::clear()
{
    folders_ = files_ = 0;
    bytes_ = 0;
    counted_.clear();
    refresh();
}

QString SendTotalFile::text() const
{
    SizeConvertor* conv = SizeConvertor::instance();
    const QString unit = conv->getUnit(bytes_);
    const QString size = QString("%1 %2").arg(conv->convert(bytes_, unit), unit);
    const QString folders = tr("%n Folder(s)", "", folders_);
    const QString files = tr("%n File(s)", "", files_);
    if (folders_ > 0 && files_ == 0)
        return folders;
    if (folders_ == 0 && files_ > 0)
        return QString("%1 | %2").arg(files, size);
    return QString("%1 | %2 | %3").arg(folders, files, size);
}

void SendTotalFile::refresh()
{
    caption_->setText(tr("Total"));
    value_->setText(text());
}
