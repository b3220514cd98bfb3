#pragma once

#include <QWidget>

#include "db/notificationcontain.h"

class CommentBar;
class QLabel;
class TotalFileInfo;

// The body of a notification card: the sender's comment, the offered files and their picture.
class MiddleBarNotification : public QWidget {
    Q_OBJECT
public:
    MiddleBarNotification(const NotificationContain& n, QWidget* parent = nullptr);

    CommentBar* comment() const { return comment_; }
    TotalFileInfo* fileInfo() const { return fileInfo_; }

private:
    CommentBar* comment_ = nullptr;
    TotalFileInfo* fileInfo_ = nullptr;
};
