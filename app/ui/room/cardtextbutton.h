#pragma once

#include "ui/kit/custombutton.h"

// An underlined text button of the cards' bottom bars.
class CardTextButton : public CustomButton {
    Q_OBJECT
public:
    CardTextButton(const QString& text, int pointSize, const QColor& normal, const QColor& hover,
                   QWidget* parent = nullptr);
    void setColors(const QColor& normal, const QColor& hover);

private:
    QString text_;
    int pointSize_;
};
