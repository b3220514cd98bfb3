#pragma once

#include <QStringList>

// Prepares data directory + "/devinfo" at start. Writing device information there, and the switch
// for it, have no effect on this platform.
class WriteDevInfoToContext {
public:
    static WriteDevInfoToContext* instance();
    static void cleanUp();

    bool init() const;
    void writeDevInfo(const QStringList& ids) const { (void)ids; }
    void setEnable(bool flag) const { (void)flag; }

private:
    WriteDevInfoToContext() = default;
    static WriteDevInfoToContext* instance_;
};
