#pragma once

#include <QObject>
#include <QString>

#include "task/devinfomylist.h"

// The latest list of the signed-in user's own devices, so that bars can tell the user's devices
// from others. The device list view fills and clears it. GUI thread only.
class MyDevListManager : public QObject {
    Q_OBJECT
public:
    static MyDevListManager* instance();
    static void cleanUp();

    void update(const DevInfoMyList& list);
    void clear();
    bool isContain(const QString& devId) const;
    const DevInfoMyList& list() const { return list_; }

private:
    MyDevListManager() = default;
    DevInfoMyList list_;
    static MyDevListManager* instance_;
};
