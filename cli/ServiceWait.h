#pragma once

#include <atomic>
#include <chrono>
#include <string>

class ProgressPrinter;

// Says once, a few seconds into a command, that the service has not answered yet, so a silent
// service is not met with silence while the engine's attempts run their course.
class ServiceWait {
public:
    ServiceWait(ProgressPrinter& printer, std::string apiUrl, int afterMs = 5000);

    // The service answered (the key is known); nothing more to say.
    void answered() { answered_ = true; }
    // From the runner's tick: prints the notice once it is due.
    void tick();

private:
    ProgressPrinter& printer_;
    std::string apiUrl_;
    std::chrono::steady_clock::time_point due_;
    std::atomic<bool> answered_{false};
    bool told_ = false;
};
