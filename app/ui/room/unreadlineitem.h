#pragma once

#include <QDateTime>

#include "ui/kit/customitem.h"

// "Unread Message": the line above what arrived in a room since it was last shown.
class UnReadLineItem : public CustomItem {
    Q_OBJECT
public:
    static constexpr int kHeight = 27;

    explicit UnReadLineItem(const QDateTime& exposedTime, QWidget* parent = nullptr);
    // The last time the room was shown: rows of this time or later sit below the line.
    const QDateTime& exposedTime() const { return exposed_; }
    QString text() const;
    QSize sizeHint() const override { return {200, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QDateTime exposed_;
};
