/*
 * Splits a URL with uriparser into host, port and path. The remaining functions each call split()
 * and return an empty string when it fails. split() writes to parts only on success, and the
 * parsed members are freed on both paths.
 */
#include "common/TransferUrl.h"

#include <algorithm>

#include <uriparser/Uri.h>

namespace TransferUrl {

bool split(const std::string& url, Parts& parts)
{
    UriUriA uri;
    const char* errorPos = nullptr;
    if (uriParseSingleUriA(&uri, url.c_str(), &errorPos) != URI_SUCCESS)
        return false;
    const bool ok = uri.hostText.first && uri.hostText.afterLast != uri.hostText.first;
    if (ok) {
        Parts p;
        p.host.assign(uri.hostText.first, uri.hostText.afterLast);
        if (uri.portText.first)
            p.port.assign(uri.portText.first, uri.portText.afterLast);
        const char* rest = uri.portText.first ? uri.portText.afterLast : uri.hostText.afterLast;
        // uriparser's host text leaves out IPv6 brackets, so a '[' just before it marks a
        // bracketed host.
        p.bracketed = uri.hostText.first > url.c_str() && uri.hostText.first[-1] == '[';
        // Without a port, the closing ']' still follows the host text and must be skipped before
        // the path.
        if (!uri.portText.first && *rest == ']')
            ++rest;
        const char* end = url.c_str() + url.size();
        // The path runs to the first '#', so the query stays in it.
        p.path.assign(rest, std::find(rest, end, '#'));
        parts = p;
    }
    uriFreeUriMembersA(&uri);
    return ok;
}

std::string authority(const std::string& url)
{
    Parts p;
    if (!split(url, p))
        return std::string();
    const std::string host = p.bracketed ? "[" + p.host + "]" : p.host;
    return p.port.empty() ? host : host + ":" + p.port;
}

std::string path(const std::string& url)
{
    Parts p;
    return split(url, p) ? p.path : std::string();
}

std::string host(const std::string& url)
{
    Parts p;
    return split(url, p) ? p.host : std::string();
}

}  // namespace TransferUrl
