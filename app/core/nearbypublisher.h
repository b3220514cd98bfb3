#pragma once

#include <QObject>
#include "task/tasklistener.h"

class QTimer;
class TaskPublishNearby;

// Keeps this desktop announced to nearby devices while the user allows it: publish, then publish
// again after the interval the service granted (36000 s until it has granted one; a failed
// publish keeps the interval it had). An interval of 0 or less ends the cycle. GUI thread only.
class NearbyPublisher : public QObject, public TaskListener {
    Q_OBJECT
public:
    static constexpr int kFirstInterval = 36000;
    // Longest wait for the close request before it is given up. A service that answers does so in
    // milliseconds; an unreachable one must not hold up the program's exit, and an announcement
    // never withdrawn still expires at the service.
    static constexpr int kCloseWaitMs = 800;

    static NearbyPublisher* instance();
    // Closes the announcement at the service (waiting for it), then removes the publisher.
    static void cleanUp();
    // The discoverable setting changed: publish when switched on and not yet running, close and
    // remove the publisher when switched off while it runs.
    static void setDiscoverable(bool on);

    void init();
    void publish();
    bool isRunning() const { return running_; }
    // Sends the close request and blocks until it has been answered (at most kCloseWaitMs).
    void close();

    int interval() const { return interval_; }
    bool isTimerArmed() const;
    int publishCount() const { return publishCount_; }
    // How many milliseconds one second of the interval lasts (tests shorten it).
    void setSecondMs(int ms) { secondMs_ = ms; }

    ~NearbyPublisher() override;

public slots:
    void recvSigFinish(const int& code) override;
    void recvSigError(const int& code) override;
    void slotTimer();

private:
    NearbyPublisher();
    void releaseTask();

    TaskPublishNearby* task_ = nullptr;
    QTimer* timer_ = nullptr;
    int interval_ = kFirstInterval;
    int secondMs_ = 1000;
    int publishCount_ = 0;
    bool running_ = false;
    static NearbyPublisher* instance_;
};
