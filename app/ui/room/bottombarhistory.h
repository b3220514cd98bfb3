#pragma once

#include <QWidget>

#include "db/historycontain.h"

class QLabel;
class ReceivedBar;
class ResumeBar;

// The foot of a history card: the folder of a receive, the route, and the resume or received state.
class BottomBarHistory : public QWidget {
    Q_OBJECT
public:
    explicit BottomBarHistory(const HistoryContain& entry, QWidget* parent = nullptr);

    ResumeBar* resumeBar() const { return resume_; }
    ReceivedBar* receivedBar() const { return received_; }
    // Null when the entry does not know its route.
    QLabel* routeLabel() const { return route_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ResumeBar* resume_ = nullptr;
    ReceivedBar* received_ = nullptr;
    QLabel* route_ = nullptr;
};
