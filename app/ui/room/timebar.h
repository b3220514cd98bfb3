#pragma once

#include <QDateTime>
#include <QLabel>

// The time of day beside a card, at the card's bottom edge.
class TimeBar : public QLabel {
    Q_OBJECT
public:
    TimeBar(const QDateTime& time, int bottomMargin, Qt::Alignment horizontal, QWidget* parent = nullptr);
};
