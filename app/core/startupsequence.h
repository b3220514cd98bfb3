#pragma once

#include <functional>

class CommandLine;
class QString;
class StartupScreens;

// The fixed start-up and shutdown orders of the application's services, and the start modes.
// Services that are added later take their place in the lists in startupsequence.cpp.
class StartupSequence {
public:
    // How long a "--tray" start waits for a system tray before it shows the window instead.
    static constexpr int kTrayGraceMs = 3000;

    // A second start: forwards its command line to the running instance. Returns the status to
    // exit with (-1).
    static int forwardToRunningInstance(const CommandLine& commandLine);

    // When the services that the first screen does not need start.
    enum Timing {
        AllNow,           // every one now, in order
        AfterFirstPaint,  // with a start mode that shows the window: the tray and the steps after it
                          // once run() has shown the window and it has painted, in the same order
    };

    // Starts every service in order; the screens are main.cpp's, kept until shutdown. False when
    // start-up has to stop (a quit was requested).
    static bool startServices(const CommandLine& commandLine, StartupScreens& screens, Timing timing = AllNow);

    // Picks the start mode and runs the event loop unless the mode says otherwise; returns the
    // exit status.
    static int run(const CommandLine& commandLine);

    // True when start-up stopped after the first paint because a quit had been requested by the
    // device-update step: the caller ends without the shutdown sequence, as before the loop.
    static bool stoppedAtStart() { return stoppedAtStart_; }

    // Removes every service in the fixed order; safe for services that never started.
    static void shutdown();

    // Files handed over on the command line or by a second start, for the send flow.
    static void handOverFiles(const QString& deviceId, const QString& fileList);

private:
    static bool showsWindowAtOnce(const CommandLine& commandLine);
    // The steps after the single-instance server: tray, analytics, device-picture context, device
    // update. False when a quit has been requested by then.
    static bool startRemainingServices();
    static void writeBanner();
    // Shows the main window; the remaining steps, the banner and then `then` follow its first
    // paint.
    static void showFirst(std::function<void()> then);

    static inline StartupScreens* screens_ = nullptr;
    static inline bool deferred_ = false;
    static inline bool stoppedAtStart_ = false;
};
