#pragma once

#include <QDateTime>
#include <QString>

#include "task/transfilestatelist.h"

class TransTaskItem;

// The rooms' pane as those that feed or read the rooms see it (transfers, device rows, cards),
// so that none of them includes the pane that holds them. The pane registers itself while it
// exists.
class Rooms {
public:
    static Rooms* existing() { return current_; }
    // The newest of the room's stored rows, its last history entry and its last notification,
    // without a pane; invalid when the device has none.
    static QDateTime lastStoredTime(const QString& devID);

    // The live card of a transfer that began in a room (never for shared links, type 1).
    virtual TransTaskItem* addTask(int type, const TransFileStateList& list, const QString& devID) = 0;
    virtual void addDevHistory(const QString& devID, int historyID) = 0;
    virtual void removeDevHistory(const QString& devID) = 0;
    // The same as lastStoredTime, from the room when it is open.
    virtual QDateTime getLastItemTime(const QString& devID) const = 0;
    virtual bool isCurrentView(const QString& devID) const = 0;
    virtual bool isTransTask() const = 0;
    virtual bool isTransTask(const QString& devID) const = 0;
    // Rebuilds the date lines of every room on the next turn of the event loop.
    virtual void refreshDateItem() = 0;

protected:
    Rooms() = default;
    ~Rooms() = default;
    static void setExisting(Rooms* rooms) { current_ = rooms; }

private:
    inline static Rooms* current_ = nullptr;
};
