#include "ostrel/UnregisterUserTask.h"

#include "ostrel/JsonUtil.h"

namespace Ostrel {

UnregisterUserTask::UnregisterUserTask(const std::string& password) : password_(password) {}

UnregisterUserTask::~UnregisterUserTask() = default;

std::string UnregisterUserTask::stateToString(int code)
{
    if (code == ERROR_WRONG_PASSWORD)
        return "ERROR_WRONG_PASSWORD";
    return AuthBaseTask::stateToString(code);
}

int UnregisterUserTask::updateServer()
{
    Json::Value request(Json::objectValue);
    Json::Value response;
    setJsonValue(request, "password", password_.empty() ? authToken_->userPassword : password_);
    const int r = getServerData(getApiPath("user/unregister"), request, response);
    if (r == 200) {
        std::lock_guard<std::timed_mutex> guard(authToken_->lock);
        authToken_->userId.clear();
        authToken_->userPassword.clear();
    } else if (r == 401 && serverInfo_.refusal == "wrong_password") {
        // The token was good; only the password was not. Renewing the token and asking again would
        // just spend another guess.
        progress(STATE_ERROR, ERROR_WRONG_PASSWORD);
        return 400;
    }
    return r;
}

}  // namespace Ostrel
