/*
 * Implements the account subcommands of the command-line client: login, logout, register, whoami,
 * devices and nearby. Each one checks its positional arguments, builds an Ostrel task and runs it
 * through runTask. runTask prepares the shared CliContext on first use, runs the task with a
 * TaskRunner and turns a failed result into a one-line reason. Login and register first get a
 * password from readPassword, either from standard input or from the terminal with echo turned
 * off. Results are printed through ProgressPrinter or printDevices: one compact JSON object per
 * line when the context asks for JSON, aligned text otherwise.
 */
#include "AccountCommands.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include <boost/any.hpp>
#include <json/value.h>

#include "ostrel/GetDeviceListTask.h"
#include "ostrel/LoginUserTask.h"
#include "ostrel/LogoutUserTask.h"
#include "ostrel/PublishNearbyTask.h"
#include "ostrel/RegisterUserTask.h"
#include "ostrel/SearchNearbyTask.h"
#include "ostrel/StringUtil.h"
#include "ostrel/UpdateDeviceTask.h"
#include "CliContext.h"
#include "FailureText.h"
#include "ProgressPrinter.h"
#include "TaskRunner.h"

namespace {

// Holds the /dev/tty descriptor only while a password prompt has echo off, and -1 otherwise;
// together with g_savedTty it is everything the signal handler needs to put the terminal back.
int g_ttyFd = -1;
termios g_savedTty;

// Ctrl-C at the prompt must not leave the terminal without echo.
void restoreTtyAndExit(int)
{
    // Only a prompt in progress has a saved terminal state to restore; outside a prompt the
    // newline goes to standard error instead.
    if (g_ttyFd >= 0)
        ::tcsetattr(g_ttyFd, TCSAFLUSH, &g_savedTty);
    const char nl = '\n';
    // The newline moves the shell's next prompt off the password line; the write result is read
    // only to discard it, and a failed write changes nothing.
    if (::write(g_ttyFd >= 0 ? g_ttyFd : STDERR_FILENO, &nl, 1) < 0) {
    }
    // _exit is used instead of exit because only async-signal-safe calls belong in a handler; 130
    // is the usual shell status for a process ended by SIGINT (128 + 2).
    _exit(130);
}

}  // namespace

// Prints the reason as a failure in the context's output mode and returns the exit status that
// ProgressPrinter::fail gives back for code.
int AccountCommands::report(const std::string& reason, int code)
{
    return ProgressPrinter(context_.output).fail(reason, code);
}

// Returns true only when the task finished with FINISHED_SUCCESS. Otherwise failure holds one
// line: "cancelled" for an interrupted run, the common failure text for the API URL, or a generic
// sentence when that text is empty. When errors is given, it receives the task's error codes even
// on success, so callers can choose a more specific message.
bool AccountCommands::runTask(Ostrel::BaseTask& task, std::string& failure, std::vector<int>* errors)
{
    // prepare loads the config and engine settings on the first call; if it fails, its error
    // becomes the failure reason and the task never runs.
    if (!context_.prepare(failure))
        return false;
    TaskRunner runner(context_);
    const TaskRunner::Result result = runner.run(task, TaskRunner::EventHandler());
    if (errors)
        *errors = result.errors;
    if (result.finish == Ostrel::BaseTask::FINISHED_SUCCESS)
        return true;
    if (result.interrupted) {
        failure = "cancelled";
        return false;
    }
    failure = FailureText::common(result, context_.engine.apiUrl);
    if (failure.empty())
        failure = "the service did not accept the request";
    return false;
}

// With --password-stdin the password is the first line of standard input, with a trailing carriage
// return removed so CRLF input works; an empty line or end of input counts as no password.
// Otherwise the password is read from /dev/tty directly, so it still works when standard input is
// redirected.
bool AccountCommands::readPassword(const std::string& prompt, std::string& password)
{
    if (context_.options.has("password-stdin")) {
        if (!std::getline(std::cin, password))
            return false;
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
        return !password.empty();
    }
    // O_CLOEXEC keeps the terminal descriptor out of any child process.
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    // tcgetattr fills g_savedTty, the state that both the normal path and the signal handler
    // restore.
    if (fd < 0 || ::tcgetattr(fd, &g_savedTty) != 0) {
        if (fd >= 0)
            ::close(fd);
        std::fprintf(stderr, "trovanti-cli: no terminal to ask for the password; use --password-stdin\n");
        return false;
    }
    // The descriptor is recorded and the handlers are installed before echo goes off, so a Ctrl-C
    // from then on always finds a saved state to restore.
    g_ttyFd = fd;
    signal(SIGINT, restoreTtyAndExit);
    signal(SIGTERM, restoreTtyAndExit);
    termios quiet = g_savedTty;
    // Only ECHO is cleared; canonical mode stays on, so the read below still receives a whole line
    // after Enter, with the terminal's own line editing.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
    if (::write(fd, prompt.data(), prompt.size()) < 0) {
    }
    std::string line;
    char c;
    // Reads one byte at a time up to a newline or end of input; a line that ends at end of input
    // is kept as read.
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    ::tcsetattr(fd, TCSAFLUSH, &g_savedTty);
    if (::write(fd, "\n", 1) < 0) {
    }
    // The handlers go back to their defaults only after the terminal is restored, so an
    // interruption at any point leaves echo on.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    g_ttyFd = -1;
    ::close(fd);
    // An empty line gives false, the same as on the stdin path.
    password = line;
    return !password.empty();
}

int AccountCommands::login()
{
    const auto& args = context_.options.positional();
    // A wrong argument count is thrown as a usage error to the caller rather than returned as a
    // failure status.
    if (args.size() != 1)
        throw CliOptions::UsageError("login needs one USER_ID");
    std::string password;
    if (!readPassword("Password for " + args[0] + ": ", password))
        return report("no password given");
    Ostrel::LoginUserTask task(args[0], password);
    std::string failure;
    std::vector<int> errors;
    if (!runTask(task, failure, &errors)) {
        // An authentication error anywhere in the list replaces the generic reason with the
        // clearer message.
        for (int e : errors)
            if (e == Ostrel::AuthBaseTask::ERROR_SERVER_AUTHENTICATION)
                failure = "wrong user id or password";
        return report("login failed: " + failure);
    }
    // Even after the task succeeds, the context's token must name the requested user; if it does
    // not, the login is reported as failed with the same message.
    if (context_.token.userId != args[0])
        return report("login failed: wrong user id or password");
    ProgressPrinter printer(context_.output);
    printer.line("signed in as " + args[0] + " on device " + context_.token.deviceId, true);
    // A machine-readable record of the sign-in; how event() shows it depends on the output mode.
    Json::Value v(Json::objectValue);
    v["event"] = "login";
    v["user_id"] = args[0];
    v["device_id"] = context_.token.deviceId;
    printer.event(v);
    return 0;
}

int AccountCommands::logout()
{
    if (!context_.options.positional().empty())
        throw CliOptions::UsageError("logout takes no arguments");
    Ostrel::LogoutUserTask task;
    std::string failure;
    const bool hadUser = !context_.config.get("device", "user_id").empty();
    if (!runTask(task, failure))
        return report("logout failed: " + failure);
    ProgressPrinter printer(context_.output);
    printer.line(hadUser ? "signed out" : "no user was signed in", true);
    return 0;
}

int AccountCommands::registerUser()
{
    const auto& args = context_.options.positional();
    if (args.size() != 1)
        throw CliOptions::UsageError("register needs one USER_ID");
    std::string password;
    if (!readPassword("New password for " + args[0] + ": ", password))
        return report("no password given");
    Ostrel::RegisterUserTask task(args[0], password, Ostrel::fromUtf8(context_.options.value("name")));
    std::string failure;
    std::vector<int> errors;
    if (!runTask(task, failure, &errors)) {
        // Each known error code overrides the reason, so when several are present the last one in
        // the list wins; unknown codes keep the reason from runTask.
        for (int e : errors) {
            if (e == Ostrel::RegisterUserTask::ERROR_EXIST_USER_ID)
                failure = "the user id is taken";
            else if (e == Ostrel::RegisterUserTask::ERROR_EXIST_USER_EMAIL)
                failure = "the e-mail address is taken";
            else if (e == Ostrel::RegisterUserTask::ERROR_INVALID_USER_ID)
                failure = "the user id is not valid (3-64 letters, digits or ._@+-)";
            else if (e == Ostrel::RegisterUserTask::ERROR_INVALID_USER_PASSWORD)
                failure = "the password is not valid (8-128 characters, not a common password nor the user id)";
        }
        return report("register failed: " + failure);
    }
    ProgressPrinter(context_.output)
        .line("registered " + args[0] + "; sign in with 'trovanti-cli login " + args[0] + "'", true);
    return 0;
}

// After UpdateDeviceTask succeeds, prints the device and user ids from the context's token and the
// profile name from the engine settings: one compact object in JSON mode, otherwise three aligned
// lines with "(none)" when no user is set.
int AccountCommands::whoami()
{
    if (!context_.options.positional().empty())
        throw CliOptions::UsageError("whoami takes no arguments");
    Ostrel::UpdateDeviceTask task;
    std::string failure;
    if (!runTask(task, failure))
        return report(failure);
    const std::string profile = Ostrel::toUtf8(context_.engine.profileName);
    if (context_.json()) {
        Json::Value v(Json::objectValue);
        v["device_id"] = context_.token.deviceId;
        v["profile_name"] = profile;
        v["user_id"] = context_.token.userId;
        std::printf("%s\n", ProgressPrinter::compact(v).c_str());
    } else {
        std::printf("device id:    %s\nprofile name: %s\nuser:         %s\n", context_.token.deviceId.c_str(),
                    profile.c_str(), context_.token.userId.empty() ? "(none)" : context_.token.userId.c_str());
    }
    // Flushing makes the output complete before the status is returned, even when stdout is a
    // pipe.
    std::fflush(stdout);
    return 0;
}

// In JSON mode each device becomes one compact object per line and an empty list prints nothing.
// In text mode an empty list prints the none message; otherwise each device id is left-aligned in
// 40 columns, followed by the profile, device name and OS type.
int AccountCommands::printDevices(const std::vector<Ostrel::DeviceInfo>& list, const char* none)
{
    if (context_.json()) {
        for (const auto& d : list) {
            Json::Value v(Json::objectValue);
            v["device_id"] = d.deviceId;
            v["profile_name"] = Ostrel::toUtf8(d.profileName);
            v["device_name"] = d.deviceName;
            v["os_type"] = d.osType;
            v["has_push_id"] = d.hasPushId;
            std::printf("%s\n", ProgressPrinter::compact(v).c_str());
        }
    } else if (list.empty()) {
        std::printf("%s\n", none);
    } else {
        for (const auto& d : list)
            std::printf("%-40s  %s  (%s, %s)\n", d.deviceId.c_str(), Ostrel::toUtf8(d.profileName).c_str(),
                        d.deviceName.c_str(), d.osType.c_str());
    }
    std::fflush(stdout);
    return 0;
}

int AccountCommands::devices()
{
    if (!context_.options.positional().empty())
        throw CliOptions::UsageError("devices takes no arguments");
    Ostrel::GetDeviceListTask task(false);
    std::string failure;
    if (!runTask(task, failure))
        return report(failure);
    // The task stores its device list as a boost::any; any_cast throws bad_any_cast if it holds
    // another type.
    return printDevices(
        boost::any_cast<std::vector<Ostrel::DeviceInfo>>(task.getValue(Ostrel::GetDeviceListTask::VALUE_DEVICE_LIST)),
        "no devices");
}

int AccountCommands::nearby()
{
    if (!context_.options.positional().empty())
        throw CliOptions::UsageError("nearby takes no arguments");
    std::string failure;
    // With --publish the device first announces itself, and the search runs in either case; a
    // failure in either step ends the command with its reason.
    if (context_.options.has("publish")) {
        Ostrel::PublishNearbyTask publish;
        if (!runTask(publish, failure))
            return report("publishing failed: " + failure);
        // The value is read as an int number of seconds for the notice below; any_cast throws if
        // it is of another type.
        const int timeout = boost::any_cast<int>(publish.getValue(256));
        // The notice goes to stderr and is skipped in JSON mode, so stdout holds only device
        // records.
        if (!context_.json())
            std::fprintf(stderr, "visible to nearby devices for %d s\n", timeout);
    }
    Ostrel::SearchNearbyTask task(false);
    if (!runTask(task, failure))
        return report(failure);
    return printDevices(
        boost::any_cast<std::vector<Ostrel::DeviceInfo>>(task.getValue(Ostrel::SearchNearbyTask::VALUE_DEVICE_LIST)),
        "no devices nearby");
}
