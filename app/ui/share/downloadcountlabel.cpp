/*
 * Shows a share key's download count. ask sends a lookup task for the key with this label as its
 * listener, and recvSigDownloadCount stores and displays the answer. Asking happens once from the
 * event loop after construction and then every minute.
 */
#include "ui/share/downloadcountlabel.h"

#include <QTimer>

#include "task/paramkeydownloads.h"
#include "task/taskmanager.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"

DownloadCountLabel::DownloadCountLabel(const QString& key, qint64 remainSec, QWidget* parent)
    : QLabel(parent), key_(key)
{
    setObjectName("downloadCount");
    setFont(ScaledFont::detail());
    setStyleSheet(Palette::sheet("color: @secondaryText;"));
    timer_ = new QTimer(this);
    timer_->setInterval(60000);
    connect(timer_, &QTimer::timeout, this, &DownloadCountLabel::ask);
    // An expired key is gone from the service; asking would count as a lookup of an unknown key.
    if (key_.isEmpty() || remainSec < 1) {
        // Clearing the key also turns any later ask call, including one from outside, into a
        // no-op.
        key_.clear();
        return;
    }
    QTimer::singleShot(0, this, &DownloadCountLabel::ask);
    timer_->start();
}

void DownloadCountLabel::ask()
{
    if (!key_.isEmpty())
        TaskManager::instance()->runTask(ParamKeyDownloads(key_), this);
}

void DownloadCountLabel::recvSigDownloadCount(int count)
{
    count_ = count;
    setText(tr("Downloaded %n Time(s)", "", count));
}
