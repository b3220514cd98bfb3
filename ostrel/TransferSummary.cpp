/*
 * Turns the outcome of a transfer into analytics. An error goes out as one lower-cased
 * "task_error" event plus a detailed record. A finish sends one event per figure under an action
 * picked by the finish detail, and optionally one detailed record that carries the same figures as
 * text. Files are grouped by lower-cased extension, sizes and speeds are rounded by roundFileSize,
 * and the route and network type are read from the session that carried the bytes.
 */
#include "ostrel/TransferSummary.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "ostrel/BaseTask.h"
#include "ostrel/LogFunc.h"
#include "ostrel/StringUtil.h"
#include "ostrel/TransferInfo.h"

namespace Ostrel {

namespace {

// Lower-cased extension of the last path component after '/', e.g. "docs/Report.PDF" gives "pdf"
// and "a.tar.gz" gives "gz"; empty when there is no dot or the only dot starts the name, as in
// ".profile".
std::string extensionOf(const std::wstring& name)
{
    const size_t slash = name.rfind(L'/');
    const std::wstring base = slash == std::wstring::npos ? name : name.substr(slash + 1);
    const size_t dot = base.rfind(L'.');
    if (dot == std::wstring::npos || dot == 0)
        return std::string();
    std::string ext = toUtf8(base.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

}  // namespace

long roundFileSize(unsigned long value)
{
    // log10(0) is minus infinity, so zero must return before the exponent is taken.
    if (value == 0)
        return 0;
    const int e = static_cast<int>(std::floor(std::log10(static_cast<double>(value))));
    const double a = std::pow(10.0, e);
    // Rounding can add a digit: 950 gives e = 2 and a = 100, and 9.5 + 0.5 = 10 becomes 1000.
    return static_cast<long>(static_cast<long>(value / a + 0.5) * a);
}

void TransferSummary::reportError(std::string errorName) const
{
    // errorName is taken by value so its copy can be lower-cased, e.g. "ERROR_FILE_NETWORK"
    // becomes "error_file_network".
    std::transform(errorName.begin(), errorName.end(), errorName.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    analytics(category_.c_str(), "task_error", errorName.c_str(), 0);
    flAnalytics(category_.c_str(), {{"error", errorName}});
}

void TransferSummary::reportFinish(int finishDetail, const std::vector<File>& files, const TransferInfo& session,
                                   bool detailed) const
{
    const char* cat = category_.c_str();
    std::map<std::string, std::string> params;
    // A finishDetail that is none of the three keeps this action and sets no "result" parameter.
    const char* action = "transfer_success";
    if (finishDetail == BaseTask::FINISHED_SUCCESS) {
        params["result"] = "success";
    } else if (finishDetail == BaseTask::FINISHED_CANCEL) {
        action = "transfer_cancel";
        params["result"] = "cancel";
    } else if (finishDetail == BaseTask::FINISHED_ERROR) {
        action = "transfer_fail";
        params["result"] = "fail";
    }
    const unsigned long count = files.size();
    analytics(cat, action, "transfer_file_number", static_cast<long long>(count));
    params["number"] = std::to_string(count);
    unsigned long total = 0;
    std::map<std::string, long long> types;
    for (const File& file : files) {
        total += file.size;
        // Files with no extension are counted under the empty key, giving an event
        // "transfer_file_type_" and the text ":n".
        ++types[extensionOf(file.name)];
    }
    analytics(cat, action, "transfer_file_size", static_cast<long long>(total));
    params["size"] = std::to_string(total);
    params["size_round"] = std::to_string(roundFileSize(total));
    std::string typeText;
    for (const auto& type : types) {
        analytics(cat, action, ("transfer_file_type_" + type.first).c_str(), type.second);
        if (!typeText.empty())
            typeText += ",";
        // The map is ordered by extension, so the text reads like "jpg:2,pdf:1".
        typeText += type.first + ":" + std::to_string(type.second);
    }
    params["type"] = typeText;
    // A zero duration skips the speed, which also avoids dividing by zero; 5,000,000 bytes over a
    // duration of 2000 gives 2,500,000.
    if (session.duration() != 0) {
        const long speed = static_cast<long>(static_cast<double>(total) * 1000.0 / session.duration());
        analytics(cat, action, "transfer_file_speed", speed);
        params["speed"] = std::to_string(speed);
        params["speed_round"] = std::to_string(roundFileSize(static_cast<unsigned long>(speed)));
    }
    // Relay is checked before passive, so a relayed session always reports "server".
    if (session.isRelay()) {
        analytics(cat, action, "transfer_mode_server", 0);
        params["mode"] = "server";
    } else if (session.isPassive()) {
        analytics(cat, action, "transfer_mode_passive", 0);
        params["mode"] = "passive";
    } else {
        analytics(cat, action, "transfer_mode_active", 0);
        params["mode"] = "active";
    }
    if (!session.networkType().empty()) {
        analytics(cat, action, ("transfer_network_" + session.networkType()).c_str(), 0);
        params["network"] = session.networkType();
    }
    // The counted events go out on every finish; only the detailed record depends on `detailed`.
    if (detailed)
        flAnalytics(cat, params);
}

}  // namespace Ostrel
