#pragma once

#include <chrono>
#include <cstdint>

namespace Service {

// Wall-clock milliseconds: what is stored is shared by instances, so it is kept in wall time.
inline int64_t wallMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace Service
