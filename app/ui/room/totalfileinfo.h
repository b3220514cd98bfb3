#pragma once

#include <QWidget>

class QLabel;

// Files done of all files and bytes done of all bytes; one line once everything is there.
class TotalFileInfo : public QWidget {
    Q_OBJECT
public:
    explicit TotalFileInfo(QWidget* parent = nullptr);

    void setInfo(int files, int filesDone, qint64 size, qint64 sizeDone);
    // What the lines read, without markup; one entry per visible line.
    QStringList lines() const;

private:
    QLabel* first_ = nullptr;
    QLabel* second_ = nullptr;
};
