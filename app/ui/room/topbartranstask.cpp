/*
 * A 34-pixel title label for a running transfer card that names the direction from the task type,
 * with its bottom border drawn by the style sheet.
 */
#include "ui/room/topbartranstask.h"

#include "task/transtasktype.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"

TopBarTransTask::TopBarTransTask(int taskType, QWidget* parent) : QLabel(parent)
{
    setFixedHeight(34);
    setFont(ScaledFont::title());
    setAlignment(Qt::AlignCenter);
    setStyleSheet(Palette::sheet("color: @text; border-bottom: 1px solid @cardFrame;"));
    setText(titleFor(taskType));
}

QString TopBarTransTask::titleFor(int taskType)
{
    switch (taskType) {
    case TransTaskType::SEND_DIRECT:
    case TransTaskType::SEND_HYBRID: return tr("Sending...");
    case TransTaskType::SEND_UPLOAD: return tr("Uploading...");
    case TransTaskType::RECV_UPLOAD: return tr("Downloading...");
    // Any task type not named above falls through to "Receiving...".
    default: return tr("Receiving...");
    }
}

// Called once the transfer has finished and the card waits under its cover.
void TopBarTransTask::setLoading() { setText(tr("Loading...")); }
