#pragma once

#include <functional>

#include <QObject>
#include <QSystemTrayIcon>

class QAction;
class QMenu;

// The tray icon and its menu ("Open", "Close"), when the settings ask for one.
class TrayCreator : public QObject {
    Q_OBJECT
public:
    static TrayCreator* instance();
    static void cleanUp();

    // Does nothing unless the tray is enabled in the settings; replaces any existing icon.
    void create();
    void remove();
    // True when the icon is shown in a tray the desktop really has: only then may closing the
    // window leave the program running.
    bool isVisible() const;

    QSystemTrayIcon* icon() const { return icon_; }
    QMenu* menu() const { return menu_; }
    QAction* openAction() const { return open_; }
    QAction* closeAction() const { return close_; }

    // Replaces the desktop's answer to "is there a system tray" (an empty function restores it).
    static void setTrayProbe(std::function<bool()> probe);
    static bool trayAvailable();

    ~TrayCreator() override;

public slots:
    void recvActivated(QSystemTrayIcon::ActivationReason reason);
    void recvClose();

private:
    TrayCreator() = default;

    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* open_ = nullptr;
    QAction* close_ = nullptr;
    static std::function<bool()> probe_;
    static TrayCreator* instance_;
};
