#pragma once

#include <functional>

class QWidget;

// The program's main window as the kit and the screens see it: the parent of their pop-ups and
// windows, and the way to bring it to the front. The window registers itself and the start-up
// installs how it is shown, so that no screen needs to include the window to reach it.
class HostWindow {
public:
    // The main window, or null while it does not exist.
    static QWidget* widget();
    static void setWidget(QWidget* window);
    // Shows the main window (making it first when needed) and raises it.
    static void show();
    static void setShow(std::function<void()> show);
    // Dims the main window under a pop-up, or lifts the dim.
    static void dim(bool dim);
    static void setDimmer(std::function<void(bool)> dimmer);
    // The main window is not on the screen: not made yet, hidden (in the tray) or minimised.
    static bool hidden();
};
