#pragma once

#include <QtGlobal>

// Counts and sizes of a stored transfer; -1 wherever they are not known (rows written before the
// counts were kept).
class HistoryTransFileInfo {
public:
    HistoryTransFileInfo() = default;
    HistoryTransFileInfo(int fileCount, int transCount, qint64 fileSize, qint64 transSize)
        : fileCount_(fileCount), transCount_(transCount), fileSize_(fileSize), transSize_(transSize), valid_(true)
    {
    }

    bool isValid() const { return valid_; }
    int getFileCount() const { return fileCount_; }
    int getTransCount() const { return transCount_; }
    qint64 getFileSize() const { return fileSize_; }
    qint64 getTransSize() const { return transSize_; }

private:
    int fileCount_ = -1;
    int transCount_ = -1;
    qint64 fileSize_ = -1;
    qint64 transSize_ = -1;
    bool valid_ = false;
};
