/*
 * Writes and reads the autostart desktop entry in the user's config directory, on GNOME or Unity
 * sessions only. set rewrites the whole file with an Exec line built by execLine and an enabled
 * key; isSet parses the same file as INI and reads that key back.
 */
#include "core/lunchonboot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

LunchOnBoot* LunchOnBoot::instance_ = nullptr;

LunchOnBoot* LunchOnBoot::instance()
{
    if (!instance_)
        instance_ = new LunchOnBoot();
    return instance_;
}

void LunchOnBoot::cleanUp()
{
    delete instance_;
    instance_ = nullptr;
}

QString LunchOnBoot::desktopFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + "/autostart/trovanti.desktop";
}

QString LunchOnBoot::execLine(const QString& program)
{
    QString path = program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
    // Falls back to a fixed path when Qt cannot tell where the running executable is.
    if (path.isEmpty())
        path = "/usr/bin/trovanti";
    // A percent sign starts a field code in Exec values, so a literal one is doubled.
    path.replace("%", "%%");
    static const QString kReserved = " \t\n\"'\\><~|&;$*?#()`";
    bool quote = false;
    // Any reserved character anywhere in the path makes the whole path quoted.
    for (const QChar c : path)
        quote = quote || kReserved.contains(c);
    if (quote) {
        QString quoted;
        for (const QChar c : path) {
            // Inside double quotes these four characters need a backslash; for example, /opt/my
            // app just becomes "/opt/my app".
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        path = '"' + quoted + '"';
    }
    // The key file's own escape comes on top: a backslash is written twice.
    path.replace("\\", "\\\\");
    // For example, a\b is first quoted to "a\\b" and then written as "a\\\\b", followed by the
    // tray argument.
    return path + " --tray";
}

bool LunchOnBoot::desktopSupported()
{
    // Other desktops read the same directory but may treat the GNOME keys differently.
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower();
    return desktop == "gnome" || desktop == "unity";
}

void LunchOnBoot::set(bool on) const
{
    if (!desktopSupported())
        return;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + "/autostart";
    // mkpath also succeeds when the directory already exists.
    QDir().mkpath(dir);
    QFile file(dir + "/trovanti.desktop");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    // Switching off keeps the file with "false" so the desktop's own switch stays consistent.
    const QByteArray text = QByteArray(
                                "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=Trovanti\n"
                                "Exec=") +
                            execLine().toUtf8() +
                            "\n"
                            "X-GNOME-Autostart-Delay=5\n"
                            "X-GNOME-Autostart-enabled=" +
                            (on ? "true" : "false") + "\n";
    file.write(text);
}

bool LunchOnBoot::isSet() const
{
    if (!desktopSupported())
        return false;
    const QString path = desktopFilePath();
    if (!QFile::exists(path))
        return false;
    QSettings entry(path, QSettings::IniFormat);
    // A missing key counts as off.
    return entry.value("Desktop Entry/X-GNOME-Autostart-enabled", false).toBool();
}
