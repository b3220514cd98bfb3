#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// The one way the program ends for good: running transfers are cancelled first and the main
// window closes once none of them reports itself running.
class SafeAppCloser : public QObject {
    Q_OBJECT
public:
    static SafeAppCloser* instance();
    static void cleanUp();

    static constexpr int kPollMs = 500;

    // 0 when no transfer runs; else asks "Are You Sure You Want To Cancel The Transfer?" and
    // answers 1 for Yes, 2 for No.
    int askOfWorkingTask();
    // The window closed at the end; without one the event loop just ends.
    void setMainWindow(QWidget* window) { mainWindow_ = window; }
    // True once the final shutdown has begun.
    bool isClosed() const { return closed_; }
    // Marks the shutdown as begun, cancels every transfer and closes the main window when all
    // of them have stopped.
    void safeClose();

    // Whether a send or receive is running anywhere (rooms, shared links, command line).
    static bool hasWorkingTask();
    static void cancelWorkingTasks();

signals:
    // Emitted once the main window is about to close for good.
    void closing();

public slots:
    void waitAllStopAndClose();

private:
    SafeAppCloser() = default;
    void closeMainWindow();

    bool closed_ = false;
    QPointer<QWidget> mainWindow_;
    static SafeAppCloser* instance_;
};
