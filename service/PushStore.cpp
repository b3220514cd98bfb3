/*
 * Records pushes in the pushes table, keyed by key and target, with each thumbnail written to its
 * own randomly named file under the data directory. admit gates a push on the target's count of
 * pending push_events and on a per-sender WindowCounter. store writes the thumbnail file before
 * the row, then removes whichever file is no longer referenced. find reads the row back and
 * re-encodes the file as Base64. dropKey deletes a key's files and then its rows.
 */
#include "service/PushStore.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/Base64.h"
#include "service/Crypto.h"

namespace Service {

// Each sender may push pushesPerMinute times in any 60-second window; a limit of 0 or less lets
// every push through.
PushStore::PushStore(ServiceContext& context) : ctx_(context), perSender_(context.options.pushesPerMinute, 60) {}

std::string PushStore::thumbPath(const std::string& name) const
{
    return ctx_.options.dataDir + "/pictures/push/" + name + ".jpg";
}

int PushStore::admit(const std::string& sender, const std::string& target)
{
    // A queue limit of 0 or less turns this check off. When the target already holds pushQueue
    // events, the sender is told to wait pushTimeout seconds, and its own counter is left
    // untouched.
    if (ctx_.options.pushQueue > 0) {
        const auto rows = ctx_.store.query("SELECT COUNT(*) FROM push_events WHERE device_id=?", {target});
        if (!rows.empty() && rows[0][0].asInt() >= ctx_.options.pushQueue)
            return ctx_.options.pushTimeout;  // the target must fetch its events first
    }
    return perSender_.take(sender);
}

bool PushStore::store(const std::string& key, const std::string& target, const std::string& sender,
                      const std::string& comment, const std::string& thumbnail)
{
    std::string name;
    if (!thumbnail.empty()) {
        name = Crypto::randomHex(16);
        std::error_code ec;
        std::filesystem::create_directories(ctx_.options.dataDir + "/pictures/push", ec);
        const std::string path = thumbPath(name);
        // Writing to a .part file and then renaming it means the final name never refers to a
        // half-written thumbnail.
        std::ofstream out(path + ".part", std::ios::binary | std::ios::trunc);
        out.write(thumbnail.data(), static_cast<std::streamsize>(thumbnail.size()));
        out.close();
        if (!out || std::rename((path + ".part").c_str(), path.c_str()) != 0) {
            std::remove((path + ".part").c_str());
            return false;
        }
    }
    // The old file name is read before the replace, so that it can be removed once the new row no
    // longer refers to it. On a failed insert the new file is removed and the old one is kept.
    const auto old = ctx_.store.query("SELECT thumbnail FROM pushes WHERE key=? AND target=?", {key, target});
    if (!ctx_.store.exec("INSERT OR REPLACE INTO pushes(key, target, sender, comment, thumbnail, sent_time) "
                         "VALUES(?,?,?,?,?,?)",
                         {key, target, sender, comment, name, ServiceContext::now()})) {
        if (!name.empty())
            std::remove(thumbPath(name).c_str());
        return false;
    }
    if (!old.empty() && !old[0][0].str().empty() && old[0][0].str() != name)
        std::remove(thumbPath(old[0][0].str()).c_str());
    return true;
}

bool PushStore::find(const std::string& key, const std::string& target, Push& out) const
{
    const auto rows = ctx_.store.query(
        "SELECT sender, comment, thumbnail, sent_time FROM pushes WHERE key=? AND target=?", {key, target});
    if (rows.empty())
        return false;
    out.sender = rows[0][0].str();
    out.comment = rows[0][1].str();
    out.sentTime = rows[0][3].asInt();
    out.thumbnail.clear();
    const std::string& name = rows[0][2].str();
    if (!name.empty()) {
        std::ifstream in(thumbPath(name), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // A missing or unreadable file leaves thumbnail empty, while the push is still reported as
        // found.
        if (in)
            out.thumbnail = Base64::encode(bytes.str());
    }
    return true;
}

void PushStore::dropKey(const std::string& key)
{
    for (const Row& r : ctx_.store.query("SELECT thumbnail FROM pushes WHERE key=?", {key}))
        if (!r[0].str().empty())
            std::remove(thumbPath(r[0].str()).c_str());
    ctx_.store.exec("DELETE FROM pushes WHERE key=?", {key});
}

}  // namespace Service
