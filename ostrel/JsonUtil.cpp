/*
 * Reads typed members out of a JSON object without ever throwing. Every getter goes through
 * readMember, which falls back to the caller's default for a null key, a non-object, an absent or
 * null member, or a conversion the library rejects. The setters skip writing when the key is null
 * or a string value is empty or null, so such members stay absent and a later read gives the
 * default.
 */
#include "ostrel/JsonUtil.h"

#include "ostrel/StringUtil.h"

namespace Ostrel {

namespace {

// Runs a conversion of the member; any library exception or a missing member gives the default.
template <typename T, typename Convert>
T readMember(const Json::Value& object, const char* key, T defaultValue, Convert convert)
{
    if (!key)
        return defaultValue;
    try {
        if (!object.isObject())
            return defaultValue;
        // find takes the key as a begin/end range and, unlike operator[], never inserts a member
        // into the object.
        const Json::Value* member = object.find(key, key + std::char_traits<char>::length(key));
        if (!member || member->isNull())
            return defaultValue;
        // A member of the wrong type makes the library's as-conversion throw (asInt on a text
        // member, for example); the catch below turns that into the default.
        return convert(*member);
    } catch (...) {
        return defaultValue;
    }
}

}  // namespace

std::string getJsonValue(const Json::Value& object, const char* key, const char* defaultValue)
{
    // A null default pointer is treated as empty text.
    const std::string fallback = defaultValue ? defaultValue : "";
    return readMember<std::string>(object, key, fallback, [](const Json::Value& v) { return v.asString(); });
}

std::wstring getJsonValue(const Json::Value& object, const char* key, const wchar_t* defaultValue)
{
    const std::wstring fallback = defaultValue ? defaultValue : L"";
    return readMember<std::wstring>(object, key, fallback, [](const Json::Value& v) { return fromUtf8(v.asString()); });
}

int getJsonValue(const Json::Value& object, const char* key, int defaultValue)
{
    return readMember<int>(object, key, defaultValue, [](const Json::Value& v) { return v.asInt(); });
}

long long getJsonValue(const Json::Value& object, const char* key, long long defaultValue)
{
    return readMember<long long>(object, key, defaultValue,
                                 [](const Json::Value& v) { return static_cast<long long>(v.asInt64()); });
}

unsigned long long getJsonValue(const Json::Value& object, const char* key, unsigned long long defaultValue)
{
    // A negative number cannot become unsigned, so asUInt64 throws and the default is returned.
    return readMember<unsigned long long>(
        object, key, defaultValue, [](const Json::Value& v) { return static_cast<unsigned long long>(v.asUInt64()); });
}

bool getJsonValue(const Json::Value& object, const char* key, bool defaultValue)
{
    return readMember<bool>(object, key, defaultValue, [](const Json::Value& v) { return v.asBool(); });
}

void setJsonValue(Json::Value& object, const char* key, const std::string& value)
{
    // An empty string is not written, so any member already under key is left untouched.
    if (key && !value.empty())
        object[key] = value;
}

void setJsonValue(Json::Value& object, const char* key, const std::wstring& value)
{
    if (key && !value.empty())
        object[key] = toUtf8(value);
}

void setJsonValue(Json::Value& object, const char* key, const char* value)
{
    if (key && value)
        object[key] = value;
}

void setJsonValue(Json::Value& object, const char* key, const wchar_t* value)
{
    if (key && value)
        object[key] = toUtf8(value);
}

void setJsonValue(Json::Value& object, const char* key, unsigned long value)
{
    // Widened to UInt64 so that values above the int range keep their full width.
    if (key)
        object[key] = Json::Value(static_cast<Json::UInt64>(value));
}

void setJsonValue(Json::Value& object, const char* key, int value)
{
    if (key)
        object[key] = Json::Value(value);
}

}  // namespace Ostrel
