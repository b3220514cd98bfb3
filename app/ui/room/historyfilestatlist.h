#pragma once

#include "task/transfilestatelist.h"
#include "ui/room/cardfilelist.h"

// The files of a history entry, read when first opened and shown five more at a time as the
// list is scrolled to its bottom.
class HistoryFileStatList : public CardFileList {
    Q_OBJECT
public:
    static constexpr int kPage = 5;

    HistoryFileStatList(int historyId, int taskType, QWidget* parent = nullptr);

    void expand(bool on);
    // Adds the next rows; false when none were left.
    bool addPage();
    int total() const { return files_.count(); }

private:
    int id_;
    int type_;
    bool read_ = false;
    TransFileStateList files_;
};
