/*
 * Runs the partner-cloud link receive with an option object of its own. That object passes engine
 * settings through from EngineOption and keeps the partner's preference values in the [partner]
 * section of CliConfig, saving the file whenever a value changes. setOptionValues always installs
 * that object in place of the one it is given. transferFile notes each file's start offset in the
 * tap before the base class moves it, and the destructor stops the run while option_ and tap_
 * still exist.
 */
#include "CliLinkShareTask.h"

#include <cstdio>

#include "CliConfig.h"
#include "EngineOption.h"

CliLinkShareTask::PartnerOption::PartnerOption(EngineOption& engine, CliConfig& config, const std::string& partnerUrl)
    : engine_(engine), config_(config), partnerUrl_(partnerUrl)
{
}

std::string CliLinkShareTask::PartnerOption::getApiServer() { return engine_.getApiServer(); }
std::string CliLinkShareTask::PartnerOption::getPushId() { return engine_.getPushId(); }
std::wstring CliLinkShareTask::PartnerOption::getProfileName() { return engine_.getProfileName(); }
bool CliLinkShareTask::PartnerOption::isRenameOfDuplicated() { return engine_.isRenameOfDuplicated(); }
bool CliLinkShareTask::PartnerOption::isResumeOfIncompleted() { return engine_.isResumeOfIncompleted(); }
bool CliLinkShareTask::PartnerOption::isPreserveOriginalTimeStamp() { return engine_.isPreserveOriginalTimeStamp(); }
std::wstring CliLinkShareTask::PartnerOption::getDownloadPath() { return engine_.getDownloadPath(); }

void CliLinkShareTask::PartnerOption::savePrefValue(const std::string& name, const std::string& value)
{
    // Called from the task's thread; the main thread does not touch the settings while it runs.
    if (config_.get("partner", name) == value)
        return;
    config_.set("partner", name, value);
    std::string error;
    if (!config_.save(error))
        std::fprintf(stderr, "trovanti-cli: warning: %s\n", error.c_str());
}

std::string CliLinkShareTask::PartnerOption::loadPrefValue(const std::string& name)
{
    return config_.get("partner", name);
}

CliLinkShareTask::CliLinkShareTask(const std::wstring& key, const std::wstring& directory, EngineOption& engine,
                                   CliConfig& config, const std::string& partnerUrl, unsigned long rateLimit)
    : DownloadLinkSharingTask(key, directory), option_(engine, config, partnerUrl)
{
    setTransferSpeedLimit(rateLimit);
}

CliLinkShareTask::~CliLinkShareTask() { stopRun(); }

void CliLinkShareTask::setOptionValues(Ostrel::BaseTask::Option*)
{
    // The argument is ignored: the base class always gets option_, so partner preferences go to
    // the settings file whatever the runner passed.
    DownloadLinkSharingTask::setOptionValues(&option_);
}

bool CliLinkShareTask::transferFile(Ostrel::Transfer& channel, const std::string& url, const FileStateEx& record,
                                    unsigned long offset)
{
    // The offset is noted before delegating, so the tap has it even when the transfer then fails.
    tap_.noteStart(&record, offset);
    return DownloadLinkSharingTask::transferFile(channel, url, record, offset);
}
