/*
 * finishBeforeExit returns true here, so the clean-up waits up to its deadline before cancelling a
 * sign-out.
 */
#pragma once

#include "task/option.h"
#include "task/paramlogout.h"
#include "task/taskbase.h"

// Runs Ostrel::LogoutUserTask for the GUI.
class TaskLogOut : public TaskBase {
    Q_OBJECT
public:
    TaskLogOut(const ParamLogOut& param, QObject* receiver);
    void start() override;
    bool finishBeforeExit() const override { return true; }

private:
    Option option_;
};
