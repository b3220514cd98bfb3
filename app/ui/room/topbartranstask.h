#pragma once

#include <QLabel>

// The title of a running transfer's card.
class TopBarTransTask : public QLabel {
    Q_OBJECT
public:
    TopBarTransTask(int taskType, QWidget* parent = nullptr);
    void setLoading();
    static QString titleFor(int taskType);
};
