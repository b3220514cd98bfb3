/*
 * Stores and serves JPEG pictures for devices and key thumbnails. put spends a one-time upload
 * token in the database before writing the request body under the data directory, and get maps a
 * request path back to a file there and hands its open descriptor to the response. Device pictures
 * are filed under the device id; key thumbnails are filed under readName of their token, so the
 * read URL does not expose the upload token.
 */
#include "service/Pictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>

namespace Service {

namespace {

// Only ASCII letters and digits, 1 to 64 of them, so no name can contain '/' or '.' and leave its
// directory.
bool cleanName(const std::string& s)
{
    if (s.empty() || s.size() > 64)
        return false;
    for (char ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            return false;
    return true;
}

bool writeFile(const std::string& path, const std::string& bytes)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // Written to a ".part" file and renamed over the target, so a reader opens either the old
    // picture or the whole new one, never a half-written file; an error from create_directories is
    // left for fopen to report.
    const std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok)
        return false;
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace

std::string Pictures::readName(const std::string& uploadToken)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const std::string input = "thumbnail-read:" + uploadToken;
    if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return "";
    static const char* hex = "0123456789abcdef";
    std::string out;
    // The first 16 digest bytes become 32 lowercase hex digits, within cleanName's 64-character
    // limit so get accepts the name.
    for (unsigned int i = 0; i < 16 && i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

Response Pictures::put(const Request& request)
{
    const std::string prefix = "/picture/v1/upload/";
    const std::string rest = request.path.substr(prefix.size());
    const size_t slash = rest.find('/');
    const std::string kind = rest.substr(0, slash);
    // A path without a second slash gives an empty token, which cleanName rejects with 404.
    const std::string token = slash == std::string::npos ? "" : rest.substr(slash + 1);
    if (!cleanName(token))
        return Response::empty(404);
    const std::string dir = ctx_.options.dataDir + "/pictures/";
    if (kind == "device") {
        const auto rows = ctx_.store.query("SELECT device_id FROM devices WHERE picture_token=?", {token});
        if (rows.empty())
            return Response::empty(404);
        // One picture per upload URL: the token is spent before the bytes are stored, so a second
        // PUT racing this one finds nothing.
        if (ctx_.store.execChanges("UPDATE devices SET picture_token=NULL WHERE device_id=? AND picture_token=?",
                                   {rows[0][0].str(), token}) != 1)
            return Response::empty(404);
        if (!writeFile(dir + "device/" + rows[0][0].str() + ".jpg", request.body))
            return errorAnswer(507, "cannot store");
        ctx_.store.exec("UPDATE devices SET picture=picture+1 WHERE device_id=?", {rows[0][0].str()});
        return jsonAnswer(200, Json::Value(Json::objectValue));
    }
    if (kind == "key") {
        const auto rows = ctx_.store.query("SELECT key FROM keys WHERE thumb_token=? AND expires>? AND has_thumb=0",
                                           {token, ServiceContext::now()});
        if (rows.empty())
            return Response::empty(404);
        // has_thumb goes from 0 to 2 while the file is written and to 1 once stored; the
        // conditional update lets only one PUT claim the key, and a failed write puts it back to 0
        // so the URL can be used again.
        if (ctx_.store.execChanges("UPDATE keys SET has_thumb=2 WHERE key=? AND has_thumb=0", {rows[0][0].str()}) != 1)
            return Response::empty(404);
        if (!writeFile(dir + "key/" + readName(token) + ".jpg", request.body)) {
            ctx_.store.exec("UPDATE keys SET has_thumb=0 WHERE key=?", {rows[0][0].str()});
            return errorAnswer(507, "cannot store");
        }
        ctx_.store.exec("UPDATE keys SET has_thumb=1 WHERE key=?", {rows[0][0].str()});
        return jsonAnswer(200, Json::Value(Json::objectValue));
    }
    return Response::empty(404);
}

Response Pictures::get(const Request& request)
{
    const std::string rest = request.path.substr(std::string("/picture/v1/").size());
    const size_t slash = rest.find('/');
    if (slash == std::string::npos)
        return Response::empty(404);
    const std::string kind = rest.substr(0, slash);
    std::string name = rest.substr(slash + 1);
    // At least one character must precede ".jpg"; e.g. "/picture/v1/key/ab12.jpg" gives kind "key"
    // and name "ab12".
    if ((kind != "device" && kind != "key") || name.size() < 5 || name.compare(name.size() - 4, 4, ".jpg") != 0)
        return Response::empty(404);
    name.resize(name.size() - 4);
    if (!cleanName(name))
        return Response::empty(404);
    const std::string path = ctx_.options.dataDir + "/pictures/" + kind + "/" + name + ".jpg";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        return Response::empty(404);
    }
    Response r;
    r.contentType = "image/jpeg";
    // The bytes are not read here: the descriptor and its size from fstat go to the response.
    r.fd = fd;
    r.fdLength = static_cast<uint64_t>(st.st_size);
    return r;
}

}  // namespace Service
