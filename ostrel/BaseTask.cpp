/*
 * Runs a task's work on a thread of its own and hands its events to a second thread, which passes
 * them in posting order to the callback and to analytics. start() resets the per-run state, bumps
 * the generation and launches both threads. run() checks the API key, calls action() and posts one
 * FINISHED event, then clears the running flag under the queue mutex so the event loop drains the
 * queue and exits. The live-task count, the one-time libcurl setup and the API key are
 * process-wide, each behind a mutex. getServerData retries requests, and reportServerFailure turns
 * a failed result into an ERROR event and a NetworkFailure kind.
 */
#include "ostrel/BaseTask.h"

#include <cctype>
#include <chrono>
#include <locale>

#include <curl/curl.h>

#include "ostrel/BaseInfo.h"
#include "ostrel/Defaults.h"

namespace Ostrel {

// Shared by all tasks; read and written only through apiKey() and setApiKey(), under gApiKeyMutex.
std::string BaseTask::apiKey_;

namespace {

// One process-wide lock for the live-task count and the one-time libcurl initialisation.
std::mutex& taskCountMutex()
{
    // A function-local static is constructed on first use, so the lock exists even for a task
    // built during static initialisation.
    static std::mutex mutex;
    return mutex;
}
int gTaskCount = 0;
// Set by the first task constructed; later constructors skip the global libcurl setup.
bool gCurlInitialised = false;

std::mutex gApiKeyMutex;

// Wall-clock milliseconds since the Unix epoch; stored as startTime_ at each start and sent as
// taskTime with every request.
std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

// apiUrl_ keeps this default until setOptionValues supplies a non-empty server.
BaseTask::BaseTask() : apiUrl_(Defaults::kApiUrl)
{
    serverInfo_.ownerCancelFlag = &cancel_;
    std::lock_guard<std::mutex> lock(taskCountMutex());
    if (!gCurlInitialised) {
        curl_global_init(CURL_GLOBAL_ALL);
        gCurlInitialised = true;
    }
    ++gTaskCount;
}

// The live-task count is decremented only after both threads are joined or detached and the
// callback is dropped.
BaseTask::~BaseTask()
{
    // Owners are expected to cancel and wait before destroying a started task. If one did not, joining
    // here (after cancelling) keeps a thread from outliving the object; a joinable std::thread would
    // otherwise terminate the process, and a detached one would touch freed memory. A thread cannot
    // join itself, so a task destroyed from its own callback detaches that thread instead.
    if (running_)
        cancel();
    {
        std::lock_guard<std::mutex> lock(threadMutex_);
        joinOrDetach(runThread_);
        joinOrDetach(eventThread_);
    }
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        callback_ = nullptr;
    }
    std::lock_guard<std::mutex> lock(taskCountMutex());
    --gTaskCount;
}

// A thread that was never started, or that wait() already moved out, is not joinable and is left
// alone.
void BaseTask::joinOrDetach(std::thread& thread)
{
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

int BaseTask::liveTaskCount()
{
    std::lock_guard<std::mutex> lock(taskCountMutex());
    return gTaskCount;
}

// Codes not listed give "UNKNOWN"; derived tasks add their own codes and fall back to this switch.
std::string BaseTask::stateToString(int code)
{
    switch (code) {
    case STATE_FINISHED: return "FINISHED";
    case STATE_ERROR: return "ERROR";
    case FINISHED_SUCCESS: return "FINISHED_SUCCESS";
    case FINISHED_CANCEL: return "FINISHED_CANCEL";
    case FINISHED_ERROR: return "FINISHED_ERROR";
    case ERROR_WRONG_API_KEY: return "ERROR_WRONG_API_KEY";
    case ERROR_SERVER_WRONG_PROTOCOL: return "ERROR_SERVER_WRONG_PROTOCOL";
    case ERROR_SERVER_NETWORK: return "ERROR_SERVER_NETWORK";
    case ERROR_PROXY_AUTHENTICATION: return "ERROR_PROXY_AUTHENTICATION";
    case ERROR_TOO_MANY_REQUESTS: return "ERROR_TOO_MANY_REQUESTS";
    default: return "UNKNOWN";
    }
}

// The base task exposes no values: every key gives an empty any or a null pointer.
boost::any BaseTask::getValue(int) { return boost::any(); }

const void* BaseTask::getValuePtr(int) { return nullptr; }

void BaseTask::setOptionValues(Option* option)
{
    // A null option leaves every setting unchanged, and an empty server keeps the current URL.
    if (!option)
        return;
    const std::string server = option->getApiServer();
    if (!server.empty())
        apiUrl_ = server;
    useProxy_ = option->isUsingProxyServer();
    proxyUserId_ = option->getProxyUserId();
    proxyPassword_ = option->getProxyPassword();
    serverInfo_.caFile = option->getCaFile();
}

void BaseTask::setAuthTokenValue(AuthTokenValue*) {}

bool BaseTask::isRequiredLogin() { return false; }

void BaseTask::setCallback(EventCallback callback)
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    callback_ = std::move(callback);
}

// A start while a run is in progress is ignored.
void BaseTask::start()
{
    std::lock_guard<std::mutex> threadLock(threadMutex_);
    if (running_)
        return;
    // The threads of an earlier run are finishing (the running flag is already clear), so joining
    // them is short and keeps two runs from overlapping.
    joinOrDetach(runThread_);
    joinOrDetach(eventThread_);
    // Reset for every run, so a cancel, failure kind or retry delay from the previous run does not
    // carry over.
    cancel_ = false;
    serverInfo_.cancelFlag = false;
    networkFailure_ = NetworkFailure::None;
    retryAfter_ = 0;
    startTime_ = nowMs();
    std::uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        // An event thread from an earlier run compares against this counter and stops once it
        // changes.
        generation = ++generation_;
        running_ = true;
    }
    eventThread_ = std::thread([this, generation] { eventLoop(generation); });
    runThread_ = std::thread([this] { run(); });
}

// Waiting on a task that was never started, or was already waited on, returns at once.
void BaseTask::wait()
{
    // Taken out under the lock so that a start() from a callback cannot deadlock with this join.
    std::thread run, events;
    {
        std::lock_guard<std::mutex> lock(threadMutex_);
        run = std::move(runThread_);
        events = std::move(eventThread_);
    }
    joinOrDetach(run);
    joinOrDetach(events);
}

void BaseTask::cancel()
{
    // A cancel before start() is lost, because start() clears cancel_.
    if (!running_)
        return;
    debugLog("Call cancel()\n");
    cancel_ = true;
    serverInfo_.cancel();
}

bool BaseTask::isRunning() { return running_; }

void BaseTask::run()
{
    int finalDetail;
    // With an empty key the run posts ERROR 513 and then FINISHED 259, or FINISHED 258 if it was
    // cancelled meanwhile.
    if (!checkApiKey()) {
        progress(STATE_ERROR, ERROR_WRONG_API_KEY);
        finalDetail = cancel_ ? FINISHED_CANCEL : FINISHED_ERROR;
    } else {
        const bool ok = action();
        // A cancel outranks the result: a cancelled run reports FINISHED_CANCEL even if action()
        // succeeded.
        finalDetail = cancel_ ? FINISHED_CANCEL : (ok ? FINISHED_SUCCESS : FINISHED_ERROR);
    }
    progress(STATE_FINISHED, finalDetail);
    finishRun();
}

void BaseTask::finishRun()
{
    // Cleared under the queue mutex so the event thread cannot miss the wake-up and sleep its full wait.
    std::lock_guard<std::mutex> lock(queueMutex_);
    running_ = false;
    queueCond_.notify_all();
}

// The default action is a single updateServer() call; a failure is turned into an event only when
// the task was not cancelled.
bool BaseTask::action()
{
    const int r = updateServer();
    if (cancel_)
        return r == 200;
    reportServerFailure(r, serverInfo_);
    return r == 200;
}

std::string BaseTask::networkFailureText() const
{
    std::lock_guard<std::mutex> lock(failureMutex_);
    return networkFailureText_;
}

bool BaseTask::reportServerFailure(int result, const ServerInfo& from)
{
    // Mapping: -2 gives 514; -1 or any 5xx gives 515 with a failure kind; -3 gives 516; 429 gives
    // 519. For example, -1 after CURLE_COULDNT_RESOLVE_HOST gives NoHost with the client's error
    // text and no retry delay, while 503 gives ServerError, empty text and the service's
    // retryAfter.
    if (result == -2) {
        progress(STATE_ERROR, ERROR_SERVER_WRONG_PROTOCOL);
    } else if ((result >= 500 && result <= 599) || result == -1) {
        NetworkFailure kind = NetworkFailure::ServerError;
        if (result == -1) {
            switch (from.lastCurlCode) {
            case CURLE_COULDNT_RESOLVE_HOST: kind = NetworkFailure::NoHost; break;
            case CURLE_COULDNT_CONNECT: kind = NetworkFailure::NoConnection; break;
            case CURLE_OPERATION_TIMEDOUT: kind = NetworkFailure::NoAnswer; break;
            case CURLE_SSL_CONNECT_ERROR:
            case CURLE_GOT_NOTHING:
            case CURLE_RECV_ERROR: kind = NetworkFailure::TlsMismatch; break;
            default: kind = from.untrusted() ? NetworkFailure::Untrusted : NetworkFailure::Other; break;
            }
        }
        {
            std::lock_guard<std::mutex> lock(failureMutex_);
            networkFailureText_ = result == -1 ? from.lastError : std::string();
        }
        networkFailure_ = kind;
        retryAfter_ = result == -1 ? 0 : from.retryAfter;  // a busy service says when to come back
        progress(STATE_ERROR, ERROR_SERVER_NETWORK);
    } else if (result == -3) {
        progress(STATE_ERROR, ERROR_PROXY_AUTHENTICATION);
    } else if (result == 429) {
        retryAfter_ = from.retryAfter;
        progress(STATE_ERROR, ERROR_TOO_MANY_REQUESTS);
    } else {
        return false;
    }
    return true;
}

// Callable from any thread; the event is queued and the event thread is woken to deliver it.
void BaseTask::progress(int state, int detail, const void* data)
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    events_.push_back(Event{state, detail, data});
    queueCond_.notify_one();
}

bool BaseTask::hasPendingEvents()
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    return !events_.empty();
}

void BaseTask::eventLoop(std::uint64_t generation)
{
    std::unique_lock<std::mutex> lock(queueMutex_);
    // The empty check comes first, so events already queued are still delivered after running_ is
    // cleared, and the loop only ends on an empty queue or a new generation.
    while (generation == generation_) {
        if (events_.empty()) {
            if (!running_)
                break;
            // The predicate wakes the loop for a new event, the end of the run or a newer start;
            // the five-second limit only bounds each sleep.
            queueCond_.wait_for(lock, std::chrono::seconds(5),
                                [&] { return !events_.empty() || !running_ || generation != generation_; });
            continue;
        }
        // Delivered with the mutex held: a worker posting meanwhile waits for the consumer.
        const Event event = events_.front();
        events_.pop_front();
        try {
            if (callback_)
                callback_(event.state, event.detail, event.data);
            analyticsEvent(event.state, event.detail);
        } catch (...) {
            // An exception leaving this thread would end the process; the event is simply dropped.
        }
    }
}

// Only ERROR events are counted; the detail name is lowercased, so ERROR_SERVER_NETWORK becomes
// "error_server_network".
void BaseTask::analyticsEvent(int state, int detail)
{
    if (state != STATE_ERROR)
        return;
    std::string name = stateToString(detail);
    const std::locale locale;
    for (char& c : name)
        c = std::tolower(c, locale);
    const std::string category = getAnalyticsCategory();
    analytics(category.c_str(), "task_error", name.c_str(), 0);
    flAnalytics(category.c_str(), {{"error", name}});
}

int BaseTask::getServerData(const std::string& url, Json::Value& request, Json::Value& response)
{
    int result = 0;
    // Attempts wait 0, 1 and 2 seconds. A 2xx or 4xx returns at once, and so does a -1 from an
    // untrusted certificate, since retrying would meet the same certificate. A 5xx, -2, -3 or
    // other -1 is retried, and after the third attempt the last result is returned; a cancel
    // before the first attempt returns 0.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (cancel_)
            return result;
        sleep(attempt);
        // A cancel during the wait must not start another full request.
        if (cancel_)
            return result;
        serverInfo_.apiKey = apiKey();
        serverInfo_.taskTime = startTime_;
        // Proxy settings are copied into serverInfo_ only when the option enabled a proxy.
        if (useProxy_) {
            serverInfo_.useProxy = true;
            serverInfo_.proxyUserId = proxyUserId_;
            serverInfo_.proxyPassword = proxyPassword_;
        }
        result = serverInfo_.getData(url, request, response);
        if ((result >= 200 && result <= 299) || (result >= 400 && result <= 499))
            return result;
        if (result == -1 && serverInfo_.untrusted())
            return result;
    }
    return result;
}

int BaseTask::getServerData(const std::string& url, Json::Value& request, std::initializer_list<const BaseInfo*> infos,
                            Json::Value& response)
{
    return getServerData(url, request, std::vector<const BaseInfo*>(infos), response);
}

int BaseTask::getServerData(const std::string& url, Json::Value& request, const std::vector<const BaseInfo*>& infos,
                            Json::Value& response)
{
    // Null entries are skipped; each info writes its fields into the request before the single
    // exchange.
    for (const BaseInfo* info : infos) {
        if (info)
            info->toJson(request);
    }
    return getServerData(url, request, response);
}

// The name is appended directly to apiUrl_, so the base URL carries its own trailing separator;
// getApiPath("a", "b") gives apiUrl_ + "a/b".
std::string BaseTask::getApiPath(const std::string& name) const { return apiUrl_ + name; }

std::string BaseTask::getApiPath(const std::string& name, const std::string& a) const
{
    return apiUrl_ + name + "/" + a;
}

std::string BaseTask::getApiPath(const std::string& name, const std::string& a, const std::string& b) const
{
    return apiUrl_ + name + "/" + a + "/" + b;
}

void BaseTask::sleep(int seconds)
{
    // Polled in short steps so a cancel ends the wait well within the one second promised.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // sleep(0) returns without sleeping; otherwise the loop ends within about 20 ms of a cancel.
    while (!cancel_ && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Only emptiness is checked here; whether the key is valid is left to the service.
bool BaseTask::checkApiKey() { return !apiKey().empty(); }

void BaseTask::setApiKey(const char* key)
{
    std::lock_guard<std::mutex> lock(gApiKeyMutex);
    // A null key is stored as empty, so later runs fail checkApiKey.
    apiKey_ = key ? key : "";
}

std::string BaseTask::apiKey()
{
    std::lock_guard<std::mutex> lock(gApiKeyMutex);
    return apiKey_;
}

void BaseTask::setDebugLogCallback(CharDebugLogHook narrowHook, WCharDebugLogHook wideHook)
{
    Ostrel::setDebugLogCallback(std::move(narrowHook), std::move(wideHook));
}

void BaseTask::setAnalyticsCallback(AnalyticsHook hook) { Ostrel::setAnalyticsCallback(std::move(hook)); }

void BaseTask::setFLAnalyticsCallback(FLAnalyticsHook hook) { Ostrel::setFLAnalyticsCallback(std::move(hook)); }

}  // namespace Ostrel
