#pragma once

#include <QDate>

#include "ui/kit/customitem.h"

// The date between the cards of two days: the locale's short date between two thin grey lines.
// It has no time of its own, so a timeline takes all of them out before placing a card.
class DateLineItem : public CustomItem {
    Q_OBJECT
public:
    static constexpr int kHeight = 27;

    explicit DateLineItem(const QDate& date, QWidget* parent = nullptr);
    const QDate& date() const { return date_; }
    QString text() const { return text_; }
    QSize sizeHint() const override { return {200, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QDate date_;
    QString text_;
};
