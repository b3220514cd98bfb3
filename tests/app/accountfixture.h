#pragma once

#include <memory>

#include <QSignalSpy>
#include <QtTest>

#include "servicerunner.h"
#include "task/paramlogin.h"
#include "task/paramreguser.h"
#include "taskreceiver.h"
#include "tasktestutil.h"
#include "ui/account/loginoutmanager.h"
#include "ui/account/loginpopupwidget.h"

// A sandboxed client talking to a real service of its own, with helpers to make an account and
// sign it in. The session manager and the sign-in dialog go with it.
class AccountFixture {
public:
    AccountFixture()
    {
        started_ = service_.start();
        GlobalConfig::instance()->setAPIUrl(service_.apiUrl());
        GlobalConfig::instance()->setPushUrl(service_.pushUrl());
        // A sandbox user may have no name to derive one from; the settings dialog needs one.
        if (GlobalConfig::instance()->getProfile().isEmpty())
            GlobalConfig::instance()->setProfile("Test Desk");
    }
    ~AccountFixture()
    {
        LoginPopUpWidget::cleanUp();
        LogInOutManager::cleanUp();
    }

    bool started() const { return started_; }
    TaskSandbox& sandbox() { return sandbox_; }
    ServiceRunner& service() { return service_; }

    // Runs one task to its end; its finish code (0 when it never finished).
    static int run(const ParamBase& param, int timeoutMs = 20000)
    {
        TaskReceiver receiver;
        TaskManager::instance()->runTask(param, &receiver);
        if (!QTest::qWaitFor([&] { return receiver.finished(); }, timeoutMs))
            return 0;
        return receiver.events.filter("finish ").first().mid(7).toInt();
    }
    static bool registerUser(const QString& id, const QString& password)
    {
        return run(ParamRegUser(id, password)) == 257;
    }
    // Whether the service takes this id and password. It signs in the shared credentials, so a
    // test asks it last.
    static bool serviceAccepts(const QString& id, const QString& password)
    {
        return run(ParamLogIn(id, password)) == 257;
    }
    // Makes the account, signs it in through the session manager and stores its id (no password),
    // as the sign-in dialog does.
    bool signIn(const QString& id, const QString& password)
    {
        if (!registerUser(id, password))
            return false;
        LogInOutManager* session = LogInOutManager::instance();
        QSignalSpy state(session, &LogInOutManager::sendLogState);
        session->login(id, password);
        if (!state.wait(20000) || !state.last().at(0).toBool())
            return false;
        GlobalConfig::instance()->setUserID(id);
        return true;
    }

private:
    TaskSandbox sandbox_;
    ServiceRunner service_;
    bool started_ = false;
};
