/*
 * Listens for the service's push events and turns each into a STATE_NOTIFICATION progress event.
 * updateServer first fetches pending events with a get call; when listening, it then loops on long
 * polls to sub, fetching events again after each answered poll, until cancelled or a hard error.
 * The push connection pushServer_ shares the owner cancel flag and CA file of the main server
 * settings.
 */
#include "ostrel/PushListenerTask.h"

#include <cstdlib>
#include <ctime>

#include "ostrel/Defaults.h"
#include "ostrel/JsonUtil.h"
#include "ostrel/LogFunc.h"

namespace Ostrel {

namespace {

// libcurl's "operation timed out": the long poll reached its own limit, an ordinary idle cycle.
constexpr int kCurlOperationTimedOut = 28;

}  // namespace

PushListenerTask::PushListenerTask(bool listen) : pushUrl_(Defaults::kPushUrl), listen_(listen)
{
    pushServer_.ownerCancelFlag = serverInfo_.ownerCancelFlag;
}

PushListenerTask::~PushListenerTask() = default;

std::string PushListenerTask::stateToString(int code)
{
    switch (code) {
    case STATE_NOTIFICATION: return "NOTIFICATION";
    case NOTIFICATION_RECEIVE_KEY: return "NOTIFICATION_RECEIVE_KEY";
    case NOTIFICATION_REQUEST_UPLOAD: return "NOTIFICATION_REQUEST_UPLOAD";
    case NOTIFICATION_REQUESTD_DOWNLOAD: return "NOTIFICATION_REQUESTD_DOWNLOAD";
    case NOTIFICATION_RECEIVE_KEY_REALTIME: return "NOTIFICATION_RECEIVE_KEY_REALTIME";
    case NOTIFICATION_PEER_RECEIVE_COMPLETEED: return "NOTIFICATION_PEER_RECEIVE_COMPLETEED";
    default: return AuthBaseTask::stateToString(code);
    }
}

void PushListenerTask::setOptionValues(BaseTask::Option* option)
{
    AuthBaseTask::setOptionValues(option);
    if (auto* own = dynamic_cast<PushListenerTask::Option*>(option))
        pushUrl_ = own->getPushServer();
    pushServer_.caFile = serverInfo_.caFile;
}

void PushListenerTask::cancel()
{
    AuthBaseTask::cancel();
    // pushServer_, the connection the long poll runs on, is cancelled too.
    pushServer_.cancel();
}

void PushListenerTask::analyticsEvent(int state, int detail)
{
    AuthBaseTask::analyticsEvent(state, detail);
    // delivered_ counts notifications that reached analyticsEvent and posted_ those sent;
    // getPushEvent compares the two before reusing its storage.
    if (state == STATE_NOTIFICATION)
        ++delivered_;
}

void PushListenerTask::postNotification(int detail, const void* data)
{
    ++posted_;
    progress(STATE_NOTIFICATION, detail, data);
}

int PushListenerTask::getPushEvent(const Json::Value& waitAnswer)
{
    // A plain fetch: no overall timeout, and the default low-speed limit ends one that stalls.
    pushServer_.authTokenValue = authToken_;
    pushServer_.timeout = 0;
    pushServer_.lowSpeedTime = ServerInfo::kDefaultLowSpeedTime;
    Json::Value request(Json::objectValue);
    Json::Value response;
    const int r = pushServer_.getData(pushUrl_ + "get", request, response);
    if (r != 200)
        return r;
    // keys_ and peers_ hold the data each notification points to, so they are cleared only once
    // every posted notification was delivered; otherwise new entries are appended after the old
    // ones.
    if (delivered_ == posted_) {
        keys_.clear();
        peers_.clear();
    }
    if (!response.isArray())
        return r;
    // The key named in the long-poll answer, if any; a recv_key event for that key is reported as
    // realtime.
    const std::wstring wokenBy = getJsonValue(waitAnswer, "key", L"");
    for (const Json::Value& element : response) {
        keys_.push_back(getJsonValue(element, "key", L""));
        const std::wstring& key = keys_.back();
        const std::string action = getJsonValue(element, "action", "");
        // An element with any other action posts nothing, though its key is still kept in keys_.
        if (action == "upload") {
            postNotification(NOTIFICATION_REQUEST_UPLOAD, &key);
        } else if (action == "download") {
            postNotification(NOTIFICATION_REQUESTD_DOWNLOAD, &key);
        } else if (action == "peer_recv_completed") {
            // A missing peer_device_id becomes the text "null".
            peers_.push_back({key, getJsonValue(element, "peer_device_id", "null")});
            postNotification(NOTIFICATION_PEER_RECEIVE_COMPLETEED, &peers_.back());
        } else if (action == "recv_key") {
            const bool realtime = waitAnswer.isObject() && waitAnswer.isMember("key") && key == wokenBy;
            postNotification(realtime ? NOTIFICATION_RECEIVE_KEY_REALTIME : NOTIFICATION_RECEIVE_KEY, &key);
        }
    }
    return r;
}

int PushListenerTask::updateServer()
{
    const Json::Value none;
    int r = getPushEvent(none);
    if (r != 200 || !listen_)
        return r;
    // Seeds rand for the jittered poll limits and retry delays below.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    while (!isCancelled()) {
        // Each poll gets a limit of 60 to 89 seconds, so many listeners do not time out together.
        pushServer_.authTokenValue = authToken_;
        // The long poll waits silently; its own time limit bounds it.
        pushServer_.timeout = std::rand() % 30 + 60;
        pushServer_.lowSpeedTime = 0;
        Json::Value request(Json::objectValue);
        Json::Value answer;
        r = pushServer_.getData(pushUrl_ + "sub", request, answer);
        if (isCancelled())
            break;
        // Any 2xx answer means events may be waiting: they are fetched with the answer as context,
        // and a non-200 from that fetch ends the task.
        if (r >= 200 && r <= 299) {
            r = getPushEvent(answer);
            if (r != 200)
                return r;
            continue;
        }
        // A client error is not retried; its status ends the task.
        if (r >= 400 && r <= 499)
            return r;
        // A gateway timeout or libcurl's own timeout is an idle poll: poll again at once.
        if (r == 504 || (r == -1 && pushServer_.lastCurlCode == kCurlOperationTimedOut))
            continue;
        // Any other failure waits 5 to 14 seconds, then fetches pending events once before polling
        // again; that fetch's result is not checked.
        debugLog("push listener error\n");
        sleep(std::rand() % 10 + 5);
        if (!isCancelled())
            getPushEvent(none);
    }
    // After cancellation this is the status of the last poll.
    return r;
}

}  // namespace Ostrel
