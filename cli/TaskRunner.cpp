/*
 * Runs an engine task to its end while the main thread waits for stop signals with sigtimedwait
 * instead of signal handlers. The task's callback records error details and the finish code under
 * the mutex. Between signals the wait loop calls the tick. The first SIGINT or SIGTERM cancels the
 * task, and a second one exits at once. Signals must be blocked before engine threads start so
 * that only this wait receives them. The interrupted flag is static, so a signal seen in one run
 * or pause makes every later run return cancelled without starting its task.
 */
#include "TaskRunner.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "ostrel/AuthBaseTask.h"
#include "ostrel/BaseTask.h"
#include "CliContext.h"

std::atomic<bool> TaskRunner::interrupted_{false};

namespace {

// A cancel that does not finish in this time is abandoned: the partial files stay as they are.
constexpr int kCancelGraceSeconds = 20;

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // Not a stop: a resized terminal wakes the wait so the progress line is redrawn at its new width.
    sigaddset(&set, SIGWINCH);
    return set;
}

}  // namespace

bool TaskRunner::Result::hasError(int detail) const
{
    return std::find(errors.begin(), errors.end(), detail) != errors.end();
}

TaskRunner::TaskRunner(CliContext& context) : context_(context) {}

void TaskRunner::blockSignals()
{
    sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Ignored, so that writing to a closed pipe or socket returns an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
}

bool TaskRunner::interrupted() { return interrupted_; }

bool TaskRunner::pause(int ms)
{
    blockSignals();
    const sigset_t set = stopSignals();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Loops because SIGWINCH also ends the wait; only SIGINT or SIGTERM sets the flag, and the
    // time left is recomputed on each pass.
    while (!interrupted_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        // For example, 1500 ms left gives 1 s and 500000000 ns.
        timespec timeout{static_cast<time_t>(left.count() / 1000), static_cast<long>(left.count() % 1000) * 1000000L};
        const int sig = sigtimedwait(&set, nullptr, &timeout);
        if (sig == SIGINT || sig == SIGTERM)
            interrupted_ = true;
    }
    return false;
}

TaskRunner::Result TaskRunner::run(Ostrel::BaseTask& task, const EventHandler& onEvent, const Tick& onTick, int tickMs)
{
    Result result;
    std::atomic<bool> finished{false};
    cancelRequested_ = false;
    // The callback may run on another thread; result and finished are locals of this frame, which
    // outlives the task because of task.wait and the callback being cleared below.
    task.setCallback([&](int state, int detail, const void* data) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (state == Ostrel::BaseTask::STATE_ERROR)
                result.errors.push_back(detail);
            if (state == Ostrel::BaseTask::STATE_FINISHED)
                result.finish = detail;
        }
        // A new device id must survive even if this process is killed a moment later.
        if (state == Ostrel::AuthBaseTask::STATE_PREPARING &&
            detail == Ostrel::AuthBaseTask::PREPARING_UPDATED_DEVICE_ID)
            context_.saveCredentials();
        if (onEvent)
            onEvent(state, detail, data);
        // Set after onEvent, so the loop cannot leave before the handler has seen the finish
        // event.
        if (state == Ostrel::BaseTask::STATE_FINISHED)
            finished = true;
    });
    blockSignals();
    context_.attach(task);
    // A signal from an earlier run or pause ends this one before the task starts, reported as
    // cancelled by a signal.
    if (interrupted_) {
        result.finish = Ostrel::BaseTask::FINISHED_CANCEL;
        result.interrupted = true;
        return result;
    }
    task.start();

    const sigset_t set = stopSignals();
    bool cancelled = false;
    auto cancelStarted = std::chrono::steady_clock::now();
    while (!finished) {
        // tickMs is both the wait length and the tick interval; the default 200 gives 0 s and
        // 200000000 ns.
        timespec timeout{tickMs / 1000, (tickMs % 1000) * 1000000L};
        const int sig = sigtimedwait(&set, nullptr, &timeout);
        if (sig == SIGINT || sig == SIGTERM) {
            // A second stop signal after the cancel has begun exits with 130 without waiting for
            // the task.
            if (interrupted_ && cancelled) {
                std::fprintf(stderr, "\ntrovanti-cli: interrupted again, stopping now\n");
                _exit(130);
            }
            interrupted_ = true;
        }
        // The cancel is sent only once, whether a signal or requestCancel asked for it, and the
        // grace clock starts here.
        if (!cancelled && (interrupted_ || cancelRequested_)) {
            cancelled = true;
            cancelStarted = std::chrono::steady_clock::now();
            task.cancel();
        }
        if (cancelled && std::chrono::steady_clock::now() - cancelStarted > std::chrono::seconds(kCancelGraceSeconds)) {
            std::fprintf(stderr, "\ntrovanti-cli: the transfer did not stop in time; partial files are kept\n");
            // Exit code 130 when a signal started the cancel, 1 when requestCancel did.
            _exit(interrupted_ ? 130 : 1);
        }
        if (onTick && !finished)
            onTick();
    }
    // Waits for the task before the callback is cleared and its network details are read.
    task.wait();
    task.setCallback(nullptr);
    result.networkFailure = task.networkFailure();
    result.networkFailureText = task.networkFailureText();
    result.retryAfter = task.retryAfterSeconds();
    context_.saveCredentials();
    std::lock_guard<std::mutex> lock(mutex_);
    result.interrupted = interrupted_;
    return result;
}
