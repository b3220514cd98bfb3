#pragma once

#include <string>

#include "ostrel/AuthBaseTask.h"

namespace Ostrel {

// Deletes the signed-in user's account; the device stays signed in with its current token. The
// service checks the password given here (without one: the password of the sign-in, if any).
class UnregisterUserTask : public AuthBaseTask {
public:
    enum {
        // The service refused the password: nothing was deleted.
        ERROR_WRONG_PASSWORD = 520,
    };

    explicit UnregisterUserTask(const std::string& password = std::string());
    ~UnregisterUserTask() override;

    bool isRequiredLogin() override { return true; }
    std::string stateToString(int code) override;

protected:
    int updateServer() override;
    std::string getAnalyticsCategory() override { return "task_unregister_user"; }

private:
    std::string password_;
};

}  // namespace Ostrel
