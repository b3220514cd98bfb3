/*
 * Builds the fixed 82-pixel body of a running transfer's card: a link for uploads only, then
 * progress and file counts in a column, with the thumbnail on the right. Apart from the
 * thumbnail's file count, the widgets are created without data.
 */
#include "ui/room/middlebartranstask.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "task/transtasktype.h"
#include "ui/share/daylinklinkurl.h"
#include "ui/room/mainthumb.h"
#include "ui/room/totalfileinfo.h"
#include "ui/room/totalprogress.h"

MiddleBarTransTask::MiddleBarTransTask(int taskType, int fileCount, QWidget* parent) : QWidget(parent)
{
    setFixedHeight(82);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    auto* left = new QVBoxLayout();
    left->setContentsMargins(0, 0, 10, 0);
    left->setSpacing(3);
    left->addStretch(1);
    if (taskType == TransTaskType::SEND_UPLOAD) {
        link_ = new DaylinkLinkURL(this);
        left->addWidget(link_);
    }
    progress_ = new TotalProgress(taskType, false, this);
    left->addWidget(progress_);
    fileInfo_ = new TotalFileInfo(this);
    left->addWidget(fileInfo_);
    layout->addLayout(left, 1);
    thumb_ = new MainThumb(this);
    thumb_->setFileCount(fileCount);
    layout->addWidget(thumb_, 0, Qt::AlignVCenter);
}
