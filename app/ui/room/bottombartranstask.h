#pragma once

#include <QWidget>

class QLabel;
class CardTextButton;

// The foot of a running transfer's card: the folder, the speed and route, and "Pause".
class BottomBarTransTask : public QWidget {
    Q_OBJECT
public:
    BottomBarTransTask(int taskType, QWidget* parent = nullptr);

    // rate in bytes per second (0 while unknown); route as the card names it.
    // The rate (nothing when 0), the route, and what the transfer waits for, if anything.
    void setRateRoute(double rate, const QString& route, const QString& status = QString());
    QString rateRouteText() const;

signals:
    void pausePushed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* rateRoute_ = nullptr;
    CardTextButton* pause_ = nullptr;
};
