#pragma once

#include <QString>

// The device list as those in and around it see it (its rows and menu, the home card, toasts),
// so that none of them includes the pane that holds them. The pane registers itself while it
// exists.
class DeviceList {
public:
    static DeviceList* existing() { return current_; }

    // Shows the room of a device, listing the device first when needed.
    virtual void selectDevice(const QString& devID) = 0;
    virtual void removeDevice(const QString& devID) = 0;
    // Moves an entry to its place again after its room changed.
    virtual void resort(const QString& devID) = 0;
    // Builds the list again: the account's devices when signed in, else the stored ones.
    virtual void reload() = 0;

protected:
    DeviceList() = default;
    ~DeviceList() = default;
    static void setExisting(DeviceList* list) { current_ = list; }

private:
    inline static DeviceList* current_ = nullptr;
};
