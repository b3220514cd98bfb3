#pragma once

#include <functional>

class QString;
class QWidget;

// What the start-up and shutdown sequence needs of the screens. main.cpp hands the screens'
// implementation in, so the sequence keeps its order here without including a screen.
class StartupScreens {
public:
    virtual ~StartupScreens() = default;

    // Installs how core work and tasks ask the user (message boxes, the proxy question).
    virtual void installQuestions() = 0;
    // The main window, made on first use.
    virtual QWidget* mainWindow() = 0;
    // Shows the main window (making it first when needed) and raises it.
    virtual void showMainWindow() = 0;
    // Shows the main window like showMainWindow, and runs `afterFirstPaint` once the window is on
    // the screen, before the window starts its own background work.
    virtual void showMainWindowFirst(std::function<void()> afterFirstPaint) = 0;
    // Runs `ended` once the main window has closed for good.
    virtual void whenClosedForGood(std::function<void()> ended) = 0;
    // The tray icon, when the settings ask for one, and whether it is on the screen.
    virtual void createTray() = 0;
    virtual bool trayVisible() = 0;
    // Files handed over on the command line or by a second start, for the send flow.
    virtual void handOverFiles(const QString& deviceId, const QString& fileList) = 0;

    // What the shutdown removes of the screens, each at its place in the sequence.
    enum Part { MainWindow, DesktopNotifier, Tray, Session, SizeConvertor, TextPixmapMaker, TimeFormatProvider };
    virtual void remove(Part part) = 0;
};
