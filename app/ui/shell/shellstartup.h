#pragma once

#include "core/startupscreens.h"

// The screens as the start-up sequence sees them: the main window, the tray, the questions and
// the hand-over of files. main.cpp makes one and hands it to the sequence.
class ShellStartup : public StartupScreens {
public:
    // Starts decoding the first screen's pictures on a worker thread, while the sequence's first
    // steps run: the window then finds them ready.
    ShellStartup();
    void installQuestions() override;
    QWidget* mainWindow() override;
    void showMainWindow() override;
    void showMainWindowFirst(std::function<void()> afterFirstPaint) override;
    void whenClosedForGood(std::function<void()> ended) override;
    void createTray() override;
    bool trayVisible() override;
    void handOverFiles(const QString& deviceId, const QString& fileList) override;
    void remove(Part part) override;
};
