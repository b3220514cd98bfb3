#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include "task/tasklistener.h"

class QTimer;

// Signs the stored account in again for a while after start, when the first sign-in did not
// get through: a check every 30 seconds, at most ten attempts for the life of the process; the
// checks stop at the first one that finds the user signed in or no stored account. GUI thread
// only.
class LogInChecker : public QObject, public TaskListener {
    Q_OBJECT
public:
    static constexpr int kRetryIntervalMs = 30000;
    static constexpr int kMaxRetries = 10;

    // Whether a user is signed in, and how to sign one in: the main window hands in the session
    // manager; until one is set the checker runs the sign-in task itself.
    using SignedIn = std::function<bool()>;
    using SignIn = std::function<void(const QString& userId, const QString& password)>;

    static LogInChecker* instance();
    static void cleanUp();

    void init(int intervalMs = kRetryIntervalMs);
    void check();
    // Signs the stored account in through the device's binding (an older file's password decoded,
    // if it still holds one); nothing without a stored account.
    void signInStored();
    void setSession(SignedIn signedIn, SignIn signIn);

    bool isSignedIn() const;
    bool isTimerActive() const;
    // Sign-ins this checker started.
    int attempts() const { return attempts_; }
    // Back to ten attempts, as at process start.
    static void resetRetryCount() { retryCount_ = kMaxRetries; }

signals:
    // The sign-in this checker ran got through (the device list follows it).
    void sendLogState(bool loggedIn);

public slots:
    void recvSigFinish(const int& code) override;
    void recvSigError(const int& code) override;

private:
    LogInChecker() = default;
    ~LogInChecker() override = default;

    QTimer* timer_ = nullptr;
    SignedIn signedIn_;
    SignIn signIn_;
    bool taskSignedIn_ = false;
    int attempts_ = 0;
    static int retryCount_;
    static LogInChecker* instance_;
};
