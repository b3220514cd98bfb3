#pragma once

#include <string>

#include "service/RateLimiter.h"
#include "service/ServiceOptions.h"

namespace Service {

// How often one source address may make devices and keys, and one device search for nearby
// devices. Honest heavy use from one address (an office behind NAT, a load test) stays well below;
// sustained creation in the thousands an hour does not.
class Bounds {
public:
    explicit Bounds(const ServiceOptions& o)
        : deviceMinute_(o.deviceCreatesPerMinute, 60),
          deviceHour_(o.deviceCreatesPerHour, 3600),
          keyMinute_(o.keyCreatesPerMinute, 60),
          keyHour_(o.keyCreatesPerHour, 3600),
          nearby_(o.nearbySearchesPerMinute, 60)
    {
    }

    // 0 when allowed (and counted), else the seconds to wait.
    int deviceCreate(const std::string& address) { return take(deviceMinute_, deviceHour_, address); }
    int keyCreate(const std::string& address) { return take(keyMinute_, keyHour_, address); }
    int nearbySearch(const std::string& deviceId) { return nearby_.take(deviceId); }

private:
    static int take(WindowCounter& minute, WindowCounter& hour, const std::string& name)
    {
        if (const int wait = hour.check(name))
            return wait;
        if (const int wait = minute.take(name))
            return wait;
        hour.add(name);
        return 0;
    }

    WindowCounter deviceMinute_, deviceHour_, keyMinute_, keyHour_, nearby_;
};

}  // namespace Service
