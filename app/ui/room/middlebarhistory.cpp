/*
 * Fills a history card's body from the stored entry, choosing the content by outcome and type. A
 * successful upload shows its link and download count, and a successful upload receive shows a
 * done note. Any failure shows progress at the stored byte counts, plus a cause when one is known.
 * Other successes show a comment. File counts and the thumbnail always follow. Only the chosen
 * case's pointers are set; the rest stay null for the accessors.
 */
#include "ui/room/middlebarhistory.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/room/commentbar.h"
#include "ui/share/daylinklinkurl.h"
#include "ui/share/downloadcountlabel.h"
#include "ui/room/historyoutcome.h"
#include "ui/kit/palette.h"
#include "ui/kit/scaledfont.h"
#include "ui/room/mainthumb.h"
#include "ui/room/totalfileinfo.h"
#include "ui/room/totalprogress.h"

MiddleBarHistory::MiddleBarHistory(const HistoryContain& entry, QWidget* parent) : QWidget(parent)
{
    const int type = entry.getTransTaskType().getType();
    const bool success = HistoryOutcome::isSuccess(entry.getResult());
    const HistoryTransFileInfo& info = entry.getTransFileInfo();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    auto* left = new QVBoxLayout();
    left->setSpacing(6);
    // The leading stretch pushes the column's content down toward the file counts at the bottom.
    left->addStretch(1);
    if (success && type == TransTaskType::SEND_UPLOAD) {
        link_ = new DaylinkLinkURL(entry.getKeyInfo(), this);
        left->addWidget(link_);
        downloads_ = new DownloadCountLabel(entry.getKeyInfo().getKey(), entry.getKeyInfo().getRemainSec(), this);
        left->addWidget(downloads_);
    } else if (success && type == TransTaskType::RECV_UPLOAD) {
        note_ = new QLabel(tr("Files Have Been Successfully Downloaded To Device"), this);
        note_->setFont(ScaledFont::note());
        note_->setStyleSheet(Palette::sheet("color: @secondaryText;"));
        note_->setWordWrap(true);
        left->addWidget(note_);
    } else if (!success) {
        auto* row = new QHBoxLayout();
        row->setContentsMargins(0, 0, 10, 0);
        row->setSpacing(3);
        progress_ = new TotalProgress(type, true, this);
        // The stored byte counts show where the failed transfer stopped: bytes moved against the
        // total size.
        progress_->setStored(info.getTransSize(), info.getFileSize());
        row->addWidget(progress_);
        left->addLayout(row);
        // Why it failed, in words, when the transfer said.
        const QString cause = HistoryOutcome::cause(entry);
        if (!cause.isEmpty()) {
            note_ = new QLabel(cause, this);
            note_->setObjectName("failureReason");
            note_->setFont(ScaledFont::note());
            note_->setStyleSheet(Palette::sheet("color: @secondaryText;"));
            note_->setWordWrap(true);
            left->addWidget(note_);
        }
    } else {
        // Direct transfers carry no comment, so they show a fixed key note instead of
        // entry.getComment().
        const bool keyOnly = type == TransTaskType::SEND_DIRECT || type == TransTaskType::RECV_DIRECT;
        comment_ = new CommentBar(keyOnly ? tr("6-Digit Key Transferred") : entry.getComment(), this);
        left->addWidget(comment_);
    }
    fileInfo_ = new TotalFileInfo(this);
    fileInfo_->setInfo(info.getFileCount(), info.getTransCount(), info.getFileSize(), info.getTransSize());
    left->addWidget(fileInfo_);
    layout->addLayout(left, 1);
    thumb_ = new MainThumb(this);
    // A negative stored count is clamped to 0, which also makes the thumbnail ignore clicks.
    thumb_->setFileCount(qMax(0, info.getFileCount()));
    // Empty or undecodable thumbnail data leaves the default picture in place.
    if (!entry.getMainThumb().isEmpty()) {
        QPixmap pixmap;
        if (pixmap.loadFromData(entry.getMainThumb()))
            thumb_->setPixmap(pixmap);
    }
    layout->addWidget(thumb_, 0, Qt::AlignVCenter);
}
