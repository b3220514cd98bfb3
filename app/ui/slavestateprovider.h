#pragma once

#include <QObject>
#include <QString>

// Tells every view that shows a device's state (its entry in the device list, the share-state
// button for the empty id) that the room's content changed and its badge, last time or progress
// line may need to be read again.
class SlaveStateProvider : public QObject {
    Q_OBJECT
public:
    static SlaveStateProvider* instance();

    void update(const QString& devID) { emit stateUpdated(devID); }

signals:
    void stateUpdated(const QString& devID);

private:
    SlaveStateProvider() = default;
};
