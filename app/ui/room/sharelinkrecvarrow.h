#pragma once

#include <QLabel>

// The mark of a download from a shared link, over the card's corner.
class ShareLinkRecvArrow : public QLabel {
    Q_OBJECT
public:
    explicit ShareLinkRecvArrow(QWidget* parent = nullptr);
};
