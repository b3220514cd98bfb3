#include "core/commandline.h"
#include "core/singleappinstance.h"
#include "core/startupsequence.h"
#include "ui/shell/shellstartup.h"

int main(int argc, char** argv)
{
    if (const CommandLine::Info info = CommandLine::infoRequest(argc, argv); info != CommandLine::NoInfo)
        return CommandLine::printInfo(info, argc, argv);
    SingleAppInstance::setPlatformDefaults();
    SingleAppInstance::prepareFonts();
    auto* app = new SingleAppInstance(argc, argv);
    const CommandLine commandLine(QCoreApplication::arguments());

    if (!app->lock()) {
        const int status = StartupSequence::forwardToRunningInstance(commandLine);
        delete app;
        return status;
    }
    app->prepareFirstScreen();
    // The screens the start-up sequence builds and removes, handed in so that it needs none of them.
    ShellStartup screens;
    // The first paint comes before the services the first screen does not need.
    if (!StartupSequence::startServices(commandLine, screens, StartupSequence::AfterFirstPaint)) {
        delete app;
        return 0;
    }
    const int status = StartupSequence::run(commandLine);
    if (StartupSequence::stoppedAtStart()) {
        delete app;
        return 0;
    }
    StartupSequence::shutdown();
    delete app;
    return status;
}
