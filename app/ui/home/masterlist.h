#pragma once

#include "ui/kit/customlist.h"

// The device list: the home card, then the devices. With no device it shows an invitation to
// send instead.
class MasterList : public CustomList {
    Q_OBJECT
public:
    explicit MasterList(QWidget* parent);
    QString emptyTitle() const;
    QString emptyHint() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
