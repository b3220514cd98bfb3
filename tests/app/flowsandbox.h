#pragma once

#include "core/globalconfig.h"
#include "db/sql.h"
#include "dbsandbox.h"
#include "task/taskmanager.h"
#include "tasktestutil.h"

// Settings, task manager and database of one send or receive flow test, torn down as at shutdown.
class FlowSandbox {
public:
    FlowSandbox() { SQL::instance()->init(); }
    ~FlowSandbox()
    {
        TaskManager::cleanUp();
        DbSandbox::closeAll();
        GlobalConfig::instance()->init();
    }
    TaskSandbox tasks;
};
