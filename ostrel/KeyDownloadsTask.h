#pragma once

#include <string>

#include "ostrel/AuthBaseTask.h"

namespace Ostrel {

// Asks the service how often the files of a key were downloaded (a 24-hour link's page counts
// every download), for the sender's card.
class KeyDownloadsTask : public AuthBaseTask {
public:
    enum { ERROR_NO_EXIST_KEY = 532 };
    enum { VALUE_DOWNLOAD_COUNT = 4096 };

    explicit KeyDownloadsTask(const std::wstring& key);
    ~KeyDownloadsTask() override;

    std::string stateToString(int code) override;
    // VALUE_DOWNLOAD_COUNT: an int, once the run succeeded.
    boost::any getValue(int key) override;

protected:
    int updateServer() override;
    std::string getAnalyticsCategory() override { return "task_key_downloads"; }

private:
    std::wstring key_;
    int downloads_ = -1;
};

}  // namespace Ostrel
