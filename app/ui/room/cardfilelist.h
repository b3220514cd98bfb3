#pragma once

#include "ui/kit/customlist.h"

// The per-file list under a card: no height while collapsed, one 56-pixel row per file when
// expanded, scrolling beyond three rows.
class CardFileList : public CustomList {
    Q_OBJECT
public:
    explicit CardFileList(QWidget* parent = nullptr);

    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);
    // Sets the height for the rows present.
    void fitHeight();
    static int heightFor(int rows);

signals:
    // The card around the list has to lay itself out again.
    void heightChanged();

private:
    bool expanded_ = false;
};
