#pragma once

#include <string>

#include "ostrel/DownloadLinkSharingTask.h"
#include "TransferTap.h"

class CliConfig;
class EngineOption;

// The partner-cloud link receive as the terminal client runs it, once the user has accepted the
// partner's terms: the partner's preferences (its authorization key, tokens and share server) live in
// the [partner] section of the settings file, so a second receive goes straight to the partner.
class CliLinkShareTask : public Ostrel::DownloadLinkSharingTask {
public:
    CliLinkShareTask(const std::wstring& key, const std::wstring& directory, EngineOption& engine, CliConfig& config,
                     const std::string& partnerUrl, unsigned long rateLimit);
    ~CliLinkShareTask() override;

    // Whatever options the runner hands over, the task reads the partner-aware ones, which pass the
    // engine settings through.
    void setOptionValues(Ostrel::BaseTask::Option* option) override;

    const TransferTap& tap() const { return tap_; }

protected:
    bool transferFile(Ostrel::Transfer& channel, const std::string& url, const FileStateEx& record,
                      unsigned long offset) override;

private:
    class PartnerOption : public Ostrel::DownloadLinkSharingTask::Option {
    public:
        PartnerOption(EngineOption& engine, CliConfig& config, const std::string& partnerUrl);
        std::string getApiServer() override;
        std::string getPushId() override;
        std::wstring getProfileName() override;
        bool isRenameOfDuplicated() override;
        bool isResumeOfIncompleted() override;
        bool isPreserveOriginalTimeStamp() override;
        std::wstring getDownloadPath() override;
        void savePrefValue(const std::string& name, const std::string& value) override;
        std::string loadPrefValue(const std::string& name) override;
        std::string getPartnerURL() override { return partnerUrl_; }

    private:
        EngineOption& engine_;
        CliConfig& config_;
        std::string partnerUrl_;
    };

    PartnerOption option_;
    TransferTap tap_;
};
