#pragma once

#include <string>

#include "service/HttpTypes.h"

namespace Json {
class Value;
}

namespace Service {

// The JSON answers every handler gives (defined with the service context).
Response jsonAnswer(int status, const Json::Value& value);
Response errorAnswer(int status, const std::string& error);

}  // namespace Service
