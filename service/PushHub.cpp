/*
 * Keeps push events for devices in the push_events table and answers long polls that wait for
 * them. post stores an event, answers this instance's polls of that device with the event's key,
 * then notifies the database channel so that other instances run wake through the listener attach
 * sets up. subscribe answers at once when an event is already stored; otherwise it parks a Poll in
 * polls_ with a scheduler timer that leads to expire. fetch hands out the stored events and
 * deletes them. polls_ and stopping_ are shared under mutex_, and each poll is answered and
 * removed from polls_ in one locked step.
 */
#include "service/PushHub.h"

#include <chrono>
#include <vector>

namespace Service {

namespace {

// Builds the 200 answer {"key": key} that post, wake and subscribe send.
Response keyAnswer(const std::string& key)
{
    Json::Value v(Json::objectValue);
    v["key"] = key;
    return jsonAnswer(200, v);
}

}  // namespace

namespace {
const char* const kChannel = "trovanti_push";
}  // namespace

void PushHub::attach()
{
    // The stored event is what counts; a notification only says where to look. One that is lost
    // (the database was away) is made up for by the empty payload sent when listening resumes, and
    // by the next poll, which looks at the table first.
    ctx_.store.listen(kChannel, [this](const std::string& deviceId) { wake(deviceId); });
}

void PushHub::post(const std::string& deviceId, const std::string& key, const std::string& action,
                   const std::string& peerDeviceId)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The insert and the answering of polls hold the same lock as subscribe's lookup and
        // registration. A poll registered after the insert finds the row, and one registered
        // before it is answered here, so no local poll is left waiting past a stored event.
        ctx_.store.exec(
            "INSERT INTO push_events(device_id, key, action, peer_device_id, created) VALUES(?,?,?,?,?)",
            {deviceId, key, action, peerDeviceId.empty() ? Cell() : Cell(peerDeviceId), ServiceContext::now()});
        auto range = polls_.equal_range(deviceId);
        for (auto it = range.first; it != range.second; ++it) {
            // Cancelling the timer keeps expire from answering the poll a second time; expire
            // would not find it in polls_ anyway.
            ctx_.scheduler.cancel(it->second->timer);
            it->second->reply->send(keyAnswer(key));
        }
        // Every poll of the device got the key, so all of them go; a device polling twice gets two
        // answers.
        polls_.erase(range.first, range.second);
    }
    // The device may be polling another instance.
    ctx_.store.notify(kChannel, deviceId);
}

void PushHub::wake(const std::string& deviceId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> devices;
    // An empty id comes from the empty payload sent when listening resumes. upper_bound steps past
    // all polls of one device, so each device is listed once: polls for A, A and B give the list
    // A, B.
    if (deviceId.empty()) {
        for (auto it = polls_.begin(); it != polls_.end(); it = polls_.upper_bound(it->first))
            devices.push_back(it->first);
    } else if (polls_.count(deviceId)) {
        devices.push_back(deviceId);
    }
    for (const std::string& device : devices) {
        // Only the newest event's key is sent; the poll answer just tells the device that fetch
        // has something.
        const auto rows =
            ctx_.store.query("SELECT key FROM push_events WHERE device_id=? ORDER BY id DESC LIMIT 1", {device});
        // With no stored row (for example, the events were already fetched), the device's polls
        // keep waiting.
        if (rows.empty())
            continue;
        auto range = polls_.equal_range(device);
        for (auto it = range.first; it != range.second; ++it) {
            ctx_.scheduler.cancel(it->second->timer);
            it->second->reply->send(keyAnswer(rows[0][0].str()));
        }
        polls_.erase(range.first, range.second);
    }
}

Response PushHub::subscribe(const Caller& caller, const Request& request)
{
    // Presence is recorded first, so refused and immediately answered polls count too.
    ctx_.pushPresence.seen(caller.deviceId, ServiceContext::now());
    std::lock_guard<std::mutex> lock(mutex_);
    const auto rows =
        ctx_.store.query("SELECT key FROM push_events WHERE device_id=? ORDER BY id DESC LIMIT 1", {caller.deviceId});
    if (!rows.empty())
        return keyAnswer(rows[0][0].str());
    // A poll without a reply handle could never be answered later, so it is refused the same way
    // as during shutdown.
    if (stopping_ || !request.reply)
        return errorAnswer(503, "stopping");
    auto poll = std::make_shared<Poll>();
    poll->reply = request.reply;
    const std::string device = caller.deviceId;
    // The timer holds only a weak pointer. Once the poll is answered and erased, the Poll is freed
    // and a late timer does nothing.
    std::weak_ptr<Poll> weak = poll;
    poll->timer = ctx_.scheduler.after(std::chrono::seconds(ctx_.options.pushTimeout), [this, device, weak] {
        if (auto p = weak.lock())
            expire(device, p);
    });
    polls_.emplace(device, poll);
    return Response::deferred();
}

void PushHub::expire(const std::string& deviceId, const std::shared_ptr<Poll>& poll)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Polls are compared by pointer, so only this poll gets the 504 and not a newer poll of the
    // same device. If post, wake or shutdown removed it first, nothing is sent.
    auto range = polls_.equal_range(deviceId);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == poll) {
            polls_.erase(it);
            poll->reply->send(errorAnswer(504, "timeout"));
            return;
        }
}

Response PushHub::fetch(const Caller& caller)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Events come out oldest first. The highest id read bounds the delete, so an event stored
    // after this query (by another instance, say) stays for the next fetch.
    const auto rows = ctx_.store.query(
        "SELECT id, key, action, peer_device_id FROM push_events WHERE device_id=? ORDER BY id", {caller.deviceId});
    Json::Value list(Json::arrayValue);
    int64_t last = 0;
    for (const Row& r : rows) {
        Json::Value e(Json::objectValue);
        e["key"] = r[1].str();
        e["action"] = r[2].str();
        if (!r[3].isNull)
            e["peer_device_id"] = r[3].str();
        list.append(e);
        last = r[0].asInt();
    }
    // With no rows, last stays 0 and nothing is deleted.
    if (last > 0)
        ctx_.store.exec("DELETE FROM push_events WHERE device_id=? AND id<=?", {caller.deviceId, last});
    return jsonAnswer(200, list);
}

void PushHub::shutdown()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // With stopping_ set, later subscribe calls answer 503 instead of parking a poll.
    stopping_ = true;
    for (auto& p : polls_) {
        ctx_.scheduler.cancel(p.second->timer);
        p.second->reply->send(errorAnswer(503, "stopping"));
    }
    polls_.clear();
}

}  // namespace Service
