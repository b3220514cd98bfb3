#pragma once

#include <QObject>
#include "task/tasklistener.h"

// Sends the start-up device update (name, profile, addresses) without waiting for it; only a
// success is signalled. GUI thread only.
class AuthUpdater : public QObject, public TaskListener {
    Q_OBJECT
public:
    static AuthUpdater* instance();
    static void cleanUp();

    // Starts the update. False when the application has been asked to quit by then.
    bool init();
    void update();
    // The finish code of the last update, 0 while none has ended.
    int lastCode() const { return code_; }

public slots:
    void recvSigFinish(const int& code) override;
    void recvSigError(const int& code) override;

signals:
    void signalFinished();

private:
    AuthUpdater() = default;
    int code_ = 0;
    static AuthUpdater* instance_;
};
