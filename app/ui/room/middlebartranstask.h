#pragma once

#include <QWidget>

class DaylinkLinkURL;
class MainThumb;
class TotalFileInfo;
class TotalProgress;

// The body of a running transfer's card: link (24-hour shares), progress, file counts, picture.
class MiddleBarTransTask : public QWidget {
    Q_OBJECT
public:
    MiddleBarTransTask(int taskType, int fileCount, QWidget* parent = nullptr);

    DaylinkLinkURL* link() const { return link_; }
    TotalProgress* progress() const { return progress_; }
    TotalFileInfo* fileInfo() const { return fileInfo_; }
    MainThumb* thumb() const { return thumb_; }

private:
    DaylinkLinkURL* link_ = nullptr;
    TotalProgress* progress_ = nullptr;
    TotalFileInfo* fileInfo_ = nullptr;
    MainThumb* thumb_ = nullptr;
};
