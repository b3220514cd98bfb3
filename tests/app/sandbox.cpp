/*
 * Gives each test a private temporary tree. The constructor creates home, config and run
 * directories and points HOME and the three XDG variables at them through setEnv, which first
 * remembers each earlier value so the destructor can put it back. environment() repeats the same
 * paths for child processes.
 */
#include "sandbox.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

Sandbox::Sandbox() : dir_(QDir::tempPath() + "/trovanti-app-test-XXXXXX")
{
    QDir().mkpath(home());
    QDir().mkpath(configHome());
    QDir().mkpath(runtimeDir());
    // The XDG Base Directory rules want the runtime directory at mode 0700, and Qt checks that
    // before using it.
    QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setEnv("HOME", home().toUtf8());
    setEnv("XDG_DATA_HOME", (root() + "/data").toUtf8());
    setEnv("XDG_CONFIG_HOME", configHome().toUtf8());
    setEnv("XDG_RUNTIME_DIR", runtimeDir().toUtf8());
}

Sandbox::~Sandbox()
{
    // Backwards, so a variable set twice ends with its value from before the first set: entries
    // (HOME, original) then (HOME, first value) restore to the original.
    for (int i = saved_.size() - 1; i >= 0; --i) {
        const auto& entry = saved_.at(i);
        // The flag keeps a variable that was unset apart from one set to an empty value.
        if (entry.second.first)
            qputenv(entry.first.constData(), entry.second.second);
        else
            qunsetenv(entry.first.constData());
    }
}

void Sandbox::remember(const char* name)
{
    saved_.append({QByteArray(name), {qEnvironmentVariableIsSet(name), qgetenv(name)}});
}

void Sandbox::setEnv(const char* name, const QByteArray& value)
{
    remember(name);
    qputenv(name, value);
}

void Sandbox::unsetEnv(const char* name)
{
    remember(name);
    qunsetenv(name);
}

QProcessEnvironment Sandbox::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home());
    env.insert("XDG_DATA_HOME", root() + "/data");
    env.insert("XDG_CONFIG_HOME", configHome());
    env.insert("XDG_RUNTIME_DIR", runtimeDir());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Analytics off: child processes must not post to a service that may run on this machine.
    env.insert("TROVANTI_ANALYTICS_URL", "");
    return env;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(data);
}

QString Sandbox::storedBytes(const QString& key) const
{
    QFile file(settingsFile());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Matched line by line against the raw text; the escaped key matches only literally, so "a.b"
    // never matches a line starting "axb=". A missing file or key gives an empty string.
    const QRegularExpression line("^" + QRegularExpression::escape(key) + "=(.*)$",
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(file.readAll())).captured(1);
}
