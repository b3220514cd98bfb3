/*
 * Turns the argument list into a start mode, a device id and a file list, and answers a lone
 * --help or --version before any window exists. The constructor accepts only the exact
 * two-argument flags and the five-argument --device form. Any other start that has arguments and
 * is still Default goes to takeFiles, which reads every argument as a path. printInfo builds a
 * core application with a translator, prints the text and returns the exit status.
 */
#include "core/commandline.h"

#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QTranslator>

#include "core/infoprovider.h"
#include "core/singleappinstance.h"

CommandLine::CommandLine(const QStringList& args)
{
    // An unknown single argument leaves mode_ at Default, so a lone "notes.txt" then goes through
    // takeFiles below.
    if (args.size() == 2) {
        const QString& arg = args.at(1);
        if (arg == "--tray")
            mode_ = Tray;
        else if (arg == "--console")
            mode_ = Console;
        else if (arg == "--schtasks")
            mode_ = Schtasks;
    } else if (args.size() == 5 && args.at(1) == "--device" && args.at(3) == "--files") {
        mode_ = DeviceFiles;
        deviceId_ = args.at(2);
        fileList_ = args.at(4);
    }
    if (mode_ == Default && args.size() >= 2)
        takeFiles(args);
}

void CommandLine::takeFiles(const QStringList& args)
{
    // "trovanti FILE..." as a file manager starts it: a send by key of the files that exist.
    QStringList paths;
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // One option anywhere drops the whole list and keeps the default start, even when paths
        // were already gathered: "a.txt --tray" opens the main window.
        if (arg.startsWith("-"))
            return;
        const QFileInfo info(arg);
        // The list separates paths by "|" and the hand-over splits at ">>": such a path cannot travel.
        if (!info.exists() || arg.contains('|') || arg.contains(">>"))
            continue;
        // The path is made absolute, so the list does not depend on the working directory of this
        // start.
        paths << info.absoluteFilePath();
    }
    // With "a.txt gone.txt", where only a.txt exists, the result is DeviceFiles to "*" with the
    // single absolute path of a.txt; when none exist the start stays Default.
    if (paths.isEmpty())
        return;
    mode_ = DeviceFiles;
    deviceId_ = "*";
    fileList_ = paths.join('|');
}

CommandLine::Info CommandLine::infoRequest(int argc, char** argv)
{
    // Only a single argument counts, so "--help --tray" is not an info request.
    if (argc != 2)
        return NoInfo;
    if (std::strcmp(argv[1], "--help") == 0)
        return Help;
    if (std::strcmp(argv[1], "--version") == 0)
        return Version;
    return NoInfo;
}

QString CommandLine::helpText(const QString& program)
{
    return QCoreApplication::translate("CommandLine",
                                       "Usage: %1 [--tray | --console | --device ID --files LIST | FILE...]\n"
                                       "Sends files to other devices with a short key.\n"
                                       "\n"
                                       "  (no option)              open the main window\n"
                                       "  --tray                   start in the system tray without a window\n"
                                       "  --console                also write the log to standard output\n"
                                       "  --device ID --files LIST send the files of LIST (separated by \"|\") to\n"
                                       "                           the device ID (\"*\" for any device)\n"
                                       "  FILE...                  send these files and folders by key\n"
                                       "  --help                   show this help and exit\n"
                                       "  --version                show the version and exit\n"
                                       "\n"
                                       "A second start brings the running window to the front.\n")
        .arg(program);
}

int CommandLine::printInfo(Info info, int argc, char** argv)
{
    // A core application only: no display is needed to answer.
    QCoreApplication core(argc, argv);
    QTranslator translator;
    const QString name = SingleAppInstance::translationFileName(QLocale::system());
    if (!name.isEmpty() && translator.load(":/resource/lang/" + name))
        core.installTranslator(&translator);
    QString text;
    if (info == Version)
        text = QString("Trovanti %1\n").arg(InfoProvider::instance()->getAppVersion());
    else
        text = helpText(QString::fromLocal8Bit(argv[0]).section('/', -1));
    InfoProvider::cleanUp();
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    return 0;
}
