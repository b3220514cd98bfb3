/*
 * Prints a one-time notice, as a JSON event and a plain line, once a deadline set at construction
 * has passed without the service answering; tick drives the check and answered silences it for
 * good.
 */
#include "ServiceWait.h"

#include <json/value.h>

#include "ProgressPrinter.h"

ServiceWait::ServiceWait(ProgressPrinter& printer, std::string apiUrl, int afterMs)
    : printer_(printer),
      apiUrl_(std::move(apiUrl)),
      due_(std::chrono::steady_clock::now() + std::chrono::milliseconds(afterMs))
{
}

void ServiceWait::tick()
{
    if (told_ || answered_ || std::chrono::steady_clock::now() < due_)
        return;
    told_ = true;
    Json::Value v(Json::objectValue);
    v["event"] = "waiting";
    v["for"] = "service";
    v["api_url"] = apiUrl_;
    printer_.event(v);
    printer_.line("the service at " + apiUrl_ + " has not answered yet; still trying (Ctrl-C to stop)...");
}
