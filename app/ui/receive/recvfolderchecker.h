#pragma once

#include <QWidget>

// Makes sure there is a receive folder the user can write to before a receive starts.
class RecvFolderChecker : public QWidget {
    Q_OBJECT
public:
    static RecvFolderChecker* instance();
    static void cleanUp();

    // True when the configured receive folder exists; else asks the user to pick one.
    bool check();
    // Asks for a folder until a writable one is picked (stored as the receive folder: true) or
    // the user cancels (false, nothing stored).
    bool selectFolder();

private:
    RecvFolderChecker();
    static RecvFolderChecker* instance_;
};
