#pragma once

#include <QObject>

// Tells the views of this device's profile (the user box of the home card) that its name or
// picture may have changed, so that whoever changes them need not know those views.
class ProfileNotice : public QObject {
    Q_OBJECT
public:
    static ProfileNotice* instance();

    void notify() { emit changed(); }

signals:
    void changed();

private:
    ProfileNotice() = default;
};
