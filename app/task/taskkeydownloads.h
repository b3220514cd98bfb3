#pragma once

#include "task/option.h"
#include "task/paramkeydownloads.h"
#include "task/taskbase.h"

// Runs Ostrel::KeyDownloadsTask for the GUI; the count goes to the receiver's
// recvSigDownloadCount(int).
class TaskKeyDownloads : public TaskBase {
    Q_OBJECT
public:
    TaskKeyDownloads(const ParamKeyDownloads& param, QObject* receiver);
    void start() override;

protected:
    void callback(int state, int detail, const void* data) override;

private:
    Option option_;
};
