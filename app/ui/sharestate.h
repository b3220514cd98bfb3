#pragma once

#include "ui/kit/custombutton.h"

// The shared-links button of the home card. It opens the shared-links pop-up; the running and
// resumable looks follow once shares are kept.
class ShareState : public CustomButton {
    Q_OBJECT
public:
    explicit ShareState(QWidget* parent = nullptr);

    static constexpr int kSize = 20;

public slots:
    void openShareView();
};
