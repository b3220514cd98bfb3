#pragma once

#include "ui/kit/customloadinglabel.h"

// The white cover with the turning wheel that hides a card while its work goes on.
class CardCover : public CustomLoadingLabel {
    Q_OBJECT
public:
    explicit CardCover(QWidget* parent = nullptr);
    void setLoading(bool on);
};
