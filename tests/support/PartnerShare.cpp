/*
 * Sends the files, each with its data in base64, as one JSON object to the partner double's share
 * endpoint. It returns the key from the reply, and an empty string for any status but 200. With no
 * files the object has no "files" member at all.
 */
#include "support/PartnerShare.h"

#include <json/value.h>

#include "ostrel/Base64Util.h"
#include "ostrel/ServerInfo.h"
#include "support/ServiceProcess.h"

namespace TestSupport {

std::string shareByLink(const ServiceProcess& service, const std::vector<SharedFile>& files)
{
    Json::Value request(Json::objectValue);
    for (const auto& f : files) {
        Json::Value item(Json::objectValue);
        item["name"] = f.name;
        item["data"] = Ostrel::toBase64(f.bytes);
        request["files"].append(item);
    }
    Ostrel::ServerInfo client;
    Json::Value reply;
    if (client.getData(service.partnerUrl() + "share", request, reply) != 200)
        return std::string();
    return reply["key"].asString();
}

}  // namespace TestSupport
