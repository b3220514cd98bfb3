/*
 * Tracks every live key with its holder and relay sizes, and keeps running totals beside them
 * under one mutex: key counts and announced bytes per owner, user and address, plus one sum of
 * outstanding bytes over keys whose reservation holds. put and remove add or take back an entry's
 * share through count, so the totals always match keys_. refresh recomputes a key's outstanding
 * bytes from what the relay holds, and release and reserve move those bytes out of and back into
 * the reserved sum. byToken_ lets the relay-side calls find a key by its relay token.
 */
#include "service/LiveKeys.h"

#include <algorithm>

namespace Service {

namespace {

// Total of the announced sizes, e.g. sizes {100, 0, 50} give 150.
uint64_t announced(const LiveKeys::Entry& e)
{
    uint64_t total = 0;
    for (uint64_t s : e.sizes)
        total += s;
    return total;
}

}  // namespace

// Adds (sign +1) or takes back (sign -1) one entry's share in the three holder maps; an empty name
// is skipped and a holder whose count reaches zero is erased, so the maps hold only holders with
// live keys. Subtractions are clamped at zero instead of wrapping, e.g. announced 100 minus 150
// gives 0.
void LiveKeys::count(const std::string&, const Entry& e, int sign)
{
    const uint64_t bytes = announced(e);
    auto apply = [&](std::map<std::string, Totals>& m, const std::string& name) {
        if (name.empty())
            return;
        Totals& t = m[name];
        t.keys += sign;
        t.announced = sign > 0 ? t.announced + bytes : t.announced - std::min(t.announced, bytes);
        if (t.keys <= 0)
            m.erase(name);
    };
    apply(owners_, e.owner);
    apply(users_, e.user);
    apply(addresses_, e.address);
    // A released entry's outstanding bytes were already taken out by release, so they are neither
    // added nor taken back here.
    if (!e.released)
        reserved_ = sign > 0 ? reserved_ + e.outstanding : reserved_ - std::min(reserved_, e.outstanding);
}

void LiveKeys::put(const std::string& key, Entry entry)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = keys_.find(key);
    // A key put again first takes back its old totals and token, so replacing an entry never
    // counts it twice.
    if (it != keys_.end()) {
        count(key, it->second, -1);
        byToken_.erase(it->second.relayToken);
    }
    // Zero outstanding is read as nothing held yet: sizes {100, 50} start with 150 outstanding.
    if (entry.outstanding == 0)
        entry.outstanding = announced(entry);
    count(key, entry, +1);
    // Keys without a relay token cannot be reached by refresh, release or reserve.
    if (!entry.relayToken.empty())
        byToken_[entry.relayToken] = key;
    keys_[key] = std::move(entry);
}

void LiveKeys::remove(const std::string& key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = keys_.find(key);
    if (it == keys_.end())
        return;
    count(key, it->second, -1);
    byToken_.erase(it->second.relayToken);
    keys_.erase(it);
}

std::vector<std::string> LiveKeys::keys() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    out.reserve(keys_.size());
    for (const auto& k : keys_)
        out.push_back(k.first);
    return out;
}

int LiveKeys::keysOf(const std::string& owner) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = owners_.find(owner);
    return it == owners_.end() ? 0 : it->second.keys;
}

int LiveKeys::keysFrom(const std::string& address) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = addresses_.find(address);
    return it == addresses_.end() ? 0 : it->second.keys;
}

// Returns the owner's sum and fills the user and address sums. The `except` key's own bytes are
// taken off each total it counts toward, so a key being changed is not counted against itself;
// user and address are compared only when non-empty.
uint64_t LiveKeys::announcedBy(const Holder& who, const std::string& except, uint64_t& byUser,
                               uint64_t& byAddress) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto sum = [](const std::map<std::string, Totals>& m, const std::string& name) -> uint64_t {
        if (name.empty())
            return 0;
        auto it = m.find(name);
        return it == m.end() ? 0 : it->second.announced;
    };
    uint64_t byOwner = sum(owners_, who.owner);
    byUser = sum(users_, who.user);
    byAddress = sum(addresses_, who.address);
    auto it = keys_.find(except);
    if (it != keys_.end()) {
        const uint64_t bytes = announced(it->second);
        if (it->second.owner == who.owner)
            byOwner -= std::min(byOwner, bytes);
        if (!who.user.empty() && it->second.user == who.user)
            byUser -= std::min(byUser, bytes);
        if (!who.address.empty() && it->second.address == who.address)
            byAddress -= std::min(byAddress, bytes);
    }
    return byOwner;
}

uint64_t LiveKeys::reserved(const std::string& except) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only an unreleased `except` is subtracted, as only such entries are in reserved_.
    uint64_t total = reserved_;
    auto it = keys_.find(except);
    if (it != keys_.end() && !it->second.released)
        total -= std::min(total, it->second.outstanding);
    return total;
}

// Sizes are copied under the lock and `stored` is called without it, so the token is looked up
// again afterwards in case the key was removed or replaced meanwhile. Example: sizes {100, 0, 40}
// with 60 and 50 bytes held give 40 + 0 + 0 = 40 outstanding; bytes beyond a size count as none,
// and empty files are not asked about.
void LiveKeys::refresh(const std::string& relayToken, const std::function<uint64_t(size_t)>& stored)
{
    std::vector<uint64_t> sizes;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto t = byToken_.find(relayToken);
        if (t == byToken_.end())
            return;
        sizes = keys_[t->second].sizes;
    }
    uint64_t outstanding = 0;  // the files are looked at without the lock
    for (size_t i = 0; i < sizes.size(); ++i) {
        const uint64_t held = sizes[i] > 0 ? stored(i) : 0;
        outstanding += sizes[i] > held ? sizes[i] - held : 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto t = byToken_.find(relayToken);
    if (t == byToken_.end())
        return;
    Entry& e = keys_[t->second];
    if (!e.released)
        reserved_ = reserved_ - std::min(reserved_, e.outstanding) + outstanding;
    e.outstanding = outstanding;
}

void LiveKeys::release(const std::string& relayToken)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto t = byToken_.find(relayToken);
    if (t == byToken_.end())
        return;
    Entry& e = keys_[t->second];
    // Releasing twice changes nothing, so reserved_ loses the bytes only once.
    if (e.released)
        return;
    e.released = true;
    reserved_ -= std::min(reserved_, e.outstanding);
}

void LiveKeys::reserve(const std::string& relayToken)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto t = byToken_.find(relayToken);
    if (t == byToken_.end())
        return;
    Entry& e = keys_[t->second];
    // Only a released entry adds its bytes back, matching release.
    if (!e.released)
        return;
    e.released = false;
    reserved_ += e.outstanding;
}

std::vector<std::pair<std::string, int64_t>> LiveKeys::reserving() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::pair<std::string, int64_t>> out;
    for (const auto& k : keys_)
        if (!k.second.released && k.second.outstanding > 0 && !k.second.relayToken.empty())
            out.emplace_back(k.second.relayToken, k.second.created);
    return out;
}

}  // namespace Service
