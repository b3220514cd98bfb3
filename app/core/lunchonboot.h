#pragma once

#include <QString>

// The desktop autostart entry "trovanti.desktop" (GNOME and Unity only).
class LunchOnBoot {
public:
    static LunchOnBoot* instance();
    static void cleanUp();

    void set(bool on) const;
    bool isSet() const;

    // $XDG_CONFIG_HOME/autostart/trovanti.desktop
    static QString desktopFilePath();
    // The entry's Exec line for the program at `program` (this program's own path when empty),
    // quoted as desktop entries want it: an install under ~/.local starts from there.
    static QString execLine(const QString& program = QString());

    virtual ~LunchOnBoot() = default;

private:
    LunchOnBoot() = default;
    static bool desktopSupported();
    static LunchOnBoot* instance_;
};
