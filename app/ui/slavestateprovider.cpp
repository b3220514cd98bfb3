#include "ui/slavestateprovider.h"

SlaveStateProvider* SlaveStateProvider::instance()
{
    // Lives as long as the process: views connect to it and may outlive the main window.
    static SlaveStateProvider* provider = new SlaveStateProvider;
    return provider;
}
