/*
 * Gathers this Linux machine's description for requests to the service: the hardware address of
 * the first usable non-loopback interface, the distribution's release text, and a device id
 * derived from that address. readOsRelease prefers the lsb-style INI file and falls back to the
 * first line of the redhat-style file. toJson writes the fields with the process-wide LocalInfo
 * values last, so those replace the device's own values under the same keys whenever setJsonValue
 * accepts them.
 */
#include "ostrel/LocalDeviceInfo.h"

#include <fstream>
#include <map>

#include "ostrel/HashUtil.h"
#include "ostrel/JsonUtil.h"
#include "ostrel/LocalInfo.h"
#include "ostrel/MACAddressUtility.h"

namespace Ostrel {

namespace {

std::string trim(const std::string& text)
{
    const char* blanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    // Keeps the range from the first to the last non-blank character, so "  a b \n" becomes "a b".
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Reads the top-level keys of an INI file. Like a strict INI reader it gives up (false) on a line
// that is neither a comment, a section header nor a key=value pair, and on a repeated key.
bool readIniRoot(const std::string& path, std::map<std::string, std::string>& values)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // A header only needs a leading '[' and a trailing ']'; its name is not examined.
            if (line.back() != ']')
                return false;
            inSection = true;
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            return false;
        const std::string key = trim(line.substr(0, eq));
        if (key.empty())
            return false;
        // Keys inside sections are still checked for form, so a malformed line fails the whole
        // read, but only root keys are kept.
        if (inSection)
            continue;
        if (!values.emplace(key, trim(line.substr(eq + 1))).second)
            return false;
    }
    // End of file also sets failbit, so only a read error (badbit) counts as failure.
    return !in.bad();
}

bool fileExists(const std::string& path)
{
    std::ifstream in(path);
    return static_cast<bool>(in);
}

}  // namespace

LocalDeviceInfo::LocalDeviceInfo() { init(); }

LocalDeviceInfo::~LocalDeviceInfo() = default;

std::string LocalDeviceInfo::readOsRelease(const std::string& lsbPath, const std::string& redhatPath)
{
    if (fileExists(lsbPath)) {
        std::map<std::string, std::string> values;
        // When the lsb file exists but does not parse, the redhat file is not consulted.
        if (!readIniRoot(lsbPath, values))
            return std::string();
        auto it = values.find("DISTRIB_DESCRIPTION");
        if (it == values.end())
            return std::string();
        std::string value = it->second;
        // Quotes are stripped from both ends only: a value written as "Example OS" becomes Example
        // OS, and a value made only of quotes gives empty text.
        const auto first = value.find_first_not_of('"');
        if (first == std::string::npos)
            return std::string();
        return value.substr(first, value.find_last_not_of('"') - first + 1);
    }
    if (fileExists(redhatPath)) {
        std::ifstream in(redhatPath);
        std::string line;
        std::getline(in, line);
        // Removes the trailing CR that getline leaves when the file uses CRLF line ends.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }
    return std::string();
}

void LocalDeviceInfo::init()
{
    BaseInfo::init();
    macAddress = MACAddressUtility::getMACAddress();
    osVersion = readOsRelease();
    appName = "Trovanti";
    // A machine without a readable hardware address gets the digest of the empty text; it is
    // still stable for that machine.
    deviceUid = md5(macAddress);
    // These fields have no source on this platform and are cleared, so the empty-value rule in
    // setJsonValue keeps them out of toJson's output.
    modelNumber.clear();
    manufacturer = "Linux";
    appVersion.clear();
    deviceLanguage.clear();
}

void LocalDeviceInfo::toJson(Json::Value& request) const
{
    setJsonValue(request, "os_type", osType);
    setJsonValue(request, "os_version", osVersion);
    setJsonValue(request, "device_uid", deviceUid);
    setJsonValue(request, "model_number", modelNumber);
    setJsonValue(request, "manufacturer", manufacturer);
    setJsonValue(request, "mac_address", macAddress);
    setJsonValue(request, "carrier", carrier);
    setJsonValue(request, "network_country", networkCountry);
    setJsonValue(request, "phone_number_hash", phoneNumberHash);
    setJsonValue(request, "app_version", appVersion);
    setJsonValue(request, "device_language", deviceLanguage);
    setJsonValue(request, "app_name", appName);
    setJsonValue(request, "package_name", packageName);
    setJsonValue(request, "os_version", LocalInfo::osVersion);
    setJsonValue(request, "device_language", LocalInfo::osLanguage);
    setJsonValue(request, "app_name", LocalInfo::appName);
    setJsonValue(request, "app_version", LocalInfo::appVersion);
}

}  // namespace Ostrel
