#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class TaskResultRelay;

// Keeps the account session of this run: signs in and out through the service and tells the
// window whether an account is signed in. No password is kept: what survives a restart is the
// stored user id and the device's credentials, which the service binds to the user. Never shown.
class LogInOutManager : public QWidget {
    Q_OBJECT
public:
    static LogInOutManager* instance();
    static LogInOutManager* existing() { return instance_; }
    static void cleanUp();

    // Ignored while signed in. A newer sign-in replaces one still under way: only the last
    // one's answer counts.
    void login(const QString& id, const QString& password);
    // Only while signed in; a failed sign-out changes nothing.
    void logout();
    // Ends the session here without asking the service (the account is gone).
    void deleteLogIn();
    bool isLoggedIn() const { return signedIn_; }
    bool isLoggingIn() const;
    // The error the last failed sign-in reported before it finished (0: none, or it succeeded).
    int lastLoginError() const { return lastLoginError_; }
    QString getUserID() const { return userId_; }

signals:
    void sendLogState(bool signedIn);

private:
    LogInOutManager();
    ~LogInOutManager() override;
    void loginFinished(int code);
    void logoutFinished(int code);
    void signedOut();

    bool signedIn_ = false;
    int lastLoginError_ = 0;
    QString userId_;
    QPointer<TaskResultRelay> pendingLogin_;
    QPointer<TaskResultRelay> pendingLogout_;
    static LogInOutManager* instance_;
};
