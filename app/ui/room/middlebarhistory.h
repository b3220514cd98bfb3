#pragma once

#include <QWidget>

#include "db/historycontain.h"

class CommentBar;
class DaylinkLinkURL;
class DownloadCountLabel;
class MainThumb;
class QLabel;
class TotalFileInfo;
class TotalProgress;

// The body of a history card: what the transfer left (link, note, progress or comment), its file
// counts and its picture.
class MiddleBarHistory : public QWidget {
    Q_OBJECT
public:
    explicit MiddleBarHistory(const HistoryContain& entry, QWidget* parent = nullptr);

    MainThumb* thumb() const { return thumb_; }
    TotalFileInfo* fileInfo() const { return fileInfo_; }
    TotalProgress* progress() const { return progress_; }
    CommentBar* comment() const { return comment_; }
    DaylinkLinkURL* link() const { return link_; }
    QLabel* note() const { return note_; }
    DownloadCountLabel* downloads() const { return downloads_; }

private:
    MainThumb* thumb_ = nullptr;
    TotalFileInfo* fileInfo_ = nullptr;
    TotalProgress* progress_ = nullptr;
    CommentBar* comment_ = nullptr;
    DaylinkLinkURL* link_ = nullptr;
    QLabel* note_ = nullptr;
    DownloadCountLabel* downloads_ = nullptr;
};
