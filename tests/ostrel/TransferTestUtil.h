#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "ostrel/DownloadTask.h"
#include "ostrel/FileUtil.h"
#include "ostrel/HashUtil.h"
#include "ostrel/HttpServer.h"
#include "ostrel/StringUtil.h"
#include "ostrel/UploadTask.h"
#include "TaskTestUtil.h"
#include "support/FreePort.h"
#include "support/HttpDouble.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace TaskTest {

// Options for both transfer tasks, pointed at a test server.
class TransferOption : public TestOption, public Ostrel::UploadTask::Option, public Ostrel::DownloadTask::Option {
public:
    std::wstring downloadPath;
    bool rename = true;
    bool resume = true;
    bool parallel = true;

    std::string getApiServer() override { return TestOption::getApiServer(); }
    std::string getPushId() override { return TestOption::getPushId(); }
    std::wstring getProfileName() override { return TestOption::getProfileName(); }
    bool isUsingParallelTransfer() override { return parallel; }
    bool isRenameOfDuplicated() override { return rename; }
    bool isResumeOfIncompleted() override { return resume; }
    std::wstring getDownloadPath() override { return downloadPath; }
};

using TestSupport::randomBytes;
using TestSupport::readFile;
using TestSupport::writeFile;

inline bool isFile(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Everything below `dir` (which must exist), relative to it and sorted.
inline std::vector<std::string> listTree(const std::string& dir)
{
    std::vector<std::string> names;
    for (boost::filesystem::recursive_directory_iterator it(dir), end; it != end; ++it)
        names.push_back(it->path().string().substr(dir.size() + 1));
    std::sort(names.begin(), names.end());
    return names;
}

// The engine's own server for direct transfers listens on a port no other test holds.
inline void useFreePeerPort()
{
    Ostrel::HttpServer::setPortCandidates({static_cast<uint16_t>(TestSupport::freePort())});
}

// A transfer task against a scripted service double: the device is signed in, the options point at
// the double and received files go to `receiveDir` (which is not made here).
template <class Option>
class ScriptedTransferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { useFreePeerPort(); }

    void SetUp() override
    {
        scriptAuthentication(server);
        signedInDevice(token);
        option.api = server.url("/api/v1/");
        receiveDir = temp.file("recv");
        option.downloadPath = Ostrel::fromUtf8(receiveDir);
    }

    // The lookup of `key` as an upload of "sender-1" through the double's file server; a test adds
    // members before answering it with answerKeySearch().
    Json::Value keySearch(const std::string& key) const
    {
        Json::Value search(Json::objectValue);
        search["key"] = key;
        search["server"] = server.url("/file/v1/");
        search["mode"] = "upload";
        search["device_id"] = "sender-1";
        return search;
    }
    void answerKeySearch(const Json::Value& search)
    {
        server.answer("/api/v1/key/search/" + search["key"].asString(), {200, search.toStyledString()});
    }

    TestSupport::HttpDouble server;
    TestSupport::TempDir temp;
    Ostrel::AuthTokenValue token;
    Option option;
    std::string receiveDir;
};

}  // namespace TaskTest
