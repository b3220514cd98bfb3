/*
 * Wraps the engine's query-friend task for the device ids in the record. After a successful
 * finish, it reads the returned devices. It marks the requested ids the service did not return as
 * ones to remove, then sends the list through the repeater.
 */
#include "task/taskqueryfriend.h"

#include "ostrel/QueryFriendTask.h"
#include "task/engine.h"
#include "task/repeaterqueryfriend.h"
#include "task/devinfoquerylist.h"
#include "task/taskvalue.h"

TaskQueryFriend::TaskQueryFriend(const ParamQueryFriend& param, QObject* receiver)
    : TaskBase(param, receiver, new RepeaterQueryFriend(receiver))
{
}

void TaskQueryFriend::start()
{
    getRepeater()->connect();
    const auto& param = static_cast<const ParamQueryFriend&>(*getParam());
    launch(engine().newQueryFriend(param.getDevIDList(), true), &option_);
}

void TaskQueryFriend::callback(int state, int detail, const void* data)
{
    TaskBase::callback(state, detail, data);
    std::vector<Ostrel::DeviceInfo> devices;
    // The list is sent only when the finish is a success and the list read works.
    if (!isSuccess(state, detail) ||
        !readTaskValue(getOstrelTask(), Ostrel::QueryFriendTask::VALUE_DEVICE_LIST, devices))
        return;
    DevInfoQueryList list(devices);
    const QStringList& requested = static_cast<const ParamQueryFriend&>(*getParam()).getDevIDs();
    // The missing ids are collected only when the counts differ. For example, if A, B and C are
    // requested and A and C come back, B has an empty device id in the list, so B goes on the
    // remove list. An id requested twice is added once.
    if (static_cast<int>(devices.size()) != requested.size()) {
        QStringList missing;
        for (const QString& id : requested)
            if (list.getDevInfo(id).getDeviceID().isEmpty() && !missing.contains(id))
                missing.append(id);
        list.setRemoveList(missing);
    }
    static_cast<RepeaterQueryFriend*>(getRepeater())->sendDevInfoList(list);
}
