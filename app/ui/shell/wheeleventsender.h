#pragma once

#include <QObject>

// Tells whoever listens that the mouse wheel turned anywhere in the program, so that a pop-up
// menu can close when the list under it scrolls.
class WheelEventSender : public QObject {
    Q_OBJECT
public:
    static WheelEventSender* instance();
    static void cleanUp();

signals:
    void wheelTurned();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WheelEventSender();
    static WheelEventSender* instance_;
};
