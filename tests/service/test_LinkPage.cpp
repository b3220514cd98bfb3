#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include <openssl/evp.h>

#include "TestHttp.h"
#include "support/ServiceProcess.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

using namespace TestHttp;
using TestSupport::ServiceProcess;

namespace {

std::string sha256(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// A sender's upload key whose files are all on the relay; returns the key's answer.
Json::Value uploadKey(Client& client, const Device& sender,
                      const std::vector<std::pair<std::string, std::string>>& files)
{
    Json::Value req;
    req["mode"] = "upload";
    for (const auto& f : files) {
        Json::Value item;
        item["name"] = f.first;
        item["size"] = Json::UInt64(f.second.size());
        req["file"].append(item);
    }
    const Json::Value key = client.api("key/create", req, sender.token).json();
    const std::string server = key["server"].asString();
    Json::Value rep;
    rep["key"] = key["key"];
    rep["state"] = "transfer";
    rep["file"] = req["file"];
    const Json::Value reply = client.session(server, true, rep, sender).json();
    const std::string authority = server.substr(7, server.find('/', 7) - 7);
    for (Json::ArrayIndex i = 0; i < reply["file"].size(); ++i) {
        std::string url = reply["file"][i]["url"].asString();
        const size_t at = url.find("{SERVER_IP}");
        if (at != std::string::npos)
            url.replace(at, 11, authority);
        EXPECT_EQ(request("PUT", url, files[i].second).status, 200) << files[i].first;
    }
    return key;
}

std::string hrefOf(const std::string& page, const std::string& ending)
{
    for (size_t at = page.find("href=\""); at != std::string::npos; at = page.find("href=\"", at + 1)) {
        const std::string href = page.substr(at + 6, page.find('"', at + 6) - at - 6);
        if (href.size() >= ending.size() && href.compare(href.size() - ending.size(), ending.size(), ending) == 0)
            return href;
    }
    return std::string();
}

}  // namespace

// The tree a user shares: nested and empty folders, names beyond ASCII, an empty file.
TEST(LinkPage, DownloadAllIsAZipOfTheWholeTree)
{
    ServiceProcess service;
    Client client(service);
    const Device sender = client.newDevice("sender");
    const std::vector<std::pair<std::string, std::string>> files = {
        {"tree/Fotos/Ürlaub 2024/strand.jpg", TestSupport::randomBytes(300000, 1)},
        {"tree/docs/a/b/c/deep.txt", "deep inside\n"},
        {"tree/docs/日本語のメモ.txt", "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\n"},
        {"tree/docs/nested/empty/inner/.empty", ""},
        {"tree/leer/.empty", ""},
        {"tree/zero.txt", ""},
        {"tree/big.bin", TestSupport::randomBytes(3 << 20, 2)},
    };
    const Json::Value key = uploadKey(client, sender, files);
    const Result page = request("GET", key["link"].asString(), "");
    ASSERT_EQ(page.status, 200);
    const std::string zipHref = hrefOf(page.body, "/all.zip");
    ASSERT_FALSE(zipHref.empty()) << page.body;
    EXPECT_NE(page.body.find(">Download all<"), std::string::npos);
    // Folders are shown as folders, and the placeholder of an empty one is no file.
    EXPECT_NE(page.body.find("Ürlaub 2024/"), std::string::npos);
    EXPECT_NE(page.body.find("empty folder"), std::string::npos);
    EXPECT_EQ(page.body.find(".empty"), std::string::npos);
    EXPECT_NE(page.body.find("5 files, 3.29 MB"), std::string::npos);
    EXPECT_NE(page.body.find("name=\"viewport\""), std::string::npos);
    EXPECT_EQ(page.body.find("<script"), std::string::npos);

    TestSupport::TempDir temp("trovanti-link-test");
    const std::string zip = temp.file("all.zip");
    const std::string curl =
        run("curl -sS -f -o " + quoted(zip) + " -w '%{http_code} %{size_download} %header{content-length}' " +
            quoted(service.baseUrl() + zipHref));
    uint64_t downloaded = 0, announced = 0;
    int status = 0;
    ASSERT_EQ(std::sscanf(curl.c_str(), "%d %lu %lu", &status, &downloaded, &announced), 3) << curl;
    EXPECT_EQ(status, 200);
    EXPECT_EQ(downloaded, announced) << "the length was known in advance";

    const std::string script =
        "import hashlib, json, sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "out = {'files': {}, 'dirs': [], 'bad': z.testzip()}\n"
        "for i in z.infolist():\n"
        "    if i.is_dir():\n"
        "        out['dirs'].append(i.filename)\n"
        "    else:\n"
        "        out['files'][i.filename] = hashlib.sha256(z.read(i)).hexdigest()\n"
        "print(json.dumps(out))\n";
    TestSupport::writeFile(temp.file("unzip.py"), script);
    const Json::Value listing = parse(run("python3 " + quoted(temp.file("unzip.py")) + " " + quoted(zip)));
    ASSERT_TRUE(listing.isObject()) << "python3 could not read the archive";
    EXPECT_TRUE(listing["bad"].isNull()) << "CRC mismatch in " << listing["bad"].asString();
    std::map<std::string, std::string> expected, actual;
    for (const auto& f : files)
        if (f.first.find(".empty") == std::string::npos)
            expected[f.first] = sha256(f.second);
    for (const auto& name : listing["files"].getMemberNames())
        actual[name] = listing["files"][name].asString();
    EXPECT_EQ(actual, expected);
    std::set<std::string> dirs;
    for (const auto& d : listing["dirs"])
        dirs.insert(d.asString());
    EXPECT_EQ(dirs, (std::set<std::string>{"tree/docs/nested/empty/inner/", "tree/leer/"}));

    // The whole archive counts as one download and tells the sender.
    const Json::Value events = client.push("get", sender.token).json();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["action"].asString(), "peer_recv_completed");
    EXPECT_NE(request("GET", key["link"].asString(), "").body.find("Downloaded 1 time."), std::string::npos);
}

TEST(LinkPage, FileDownloadsHonourSingleRanges)
{
    ServiceProcess service;
    Client client(service);
    const Device sender = client.newDevice("sender");
    const std::string data = TestSupport::randomBytes(1000, 3);
    const Json::Value key = uploadKey(client, sender, {{"dir/data.bin", data}, {"dir/empty.txt", ""}});
    const std::string page = request("GET", key["link"].asString(), "").body;
    const std::string url = service.baseUrl() + hrefOf(page, "/data.bin");
    ASSERT_NE(url, service.baseUrl());

    const struct {
        const char* range;
        long status;
        uint64_t first, last;  // of the body for 200/206
        const char* contentRange;
    } cases[] = {
        {"bytes=100-199", 206, 100, 199, "bytes 100-199/1000"},
        {"bytes=0-0", 206, 0, 0, "bytes 0-0/1000"},
        {"bytes=990-", 206, 990, 999, "bytes 990-999/1000"},
        {"bytes=900-5000", 206, 900, 999, "bytes 900-999/1000"},
        {"bytes=-10", 206, 990, 999, "bytes 990-999/1000"},
        {"bytes=-5000", 206, 0, 999, "bytes 0-999/1000"},
        {"bytes=1000-", 416, 0, 0, "bytes */1000"},
        {"bytes=5-3", 416, 0, 0, "bytes */1000"},
        {"bytes=-0", 416, 0, 0, "bytes */1000"},
    };
    for (const auto& c : cases) {
        const Result r = request("GET", url, "", {std::string("Range: ") + c.range});
        EXPECT_EQ(r.status, c.status) << c.range;
        const auto cr = r.headers.find("content-range");
        EXPECT_EQ(cr == r.headers.end() ? std::string() : cr->second, c.contentRange) << c.range;
        if (c.status != 416) {
            EXPECT_EQ(r.body, data.substr(c.first, c.last - c.first + 1)) << c.range;
        }
    }
    // Ranged fetches are pieces, not downloads.
    EXPECT_EQ(client.push("get", sender.token).json().size(), 0u);
    // Several ranges at once are not served piecewise: the whole file comes back.
    const Result whole = request("GET", url, "", {"Range: bytes=0-1,5-6"});
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, data);
    EXPECT_EQ(whole.headers.count("content-range"), 0u);
    EXPECT_EQ(whole.headers.at("accept-ranges"), "bytes");
    EXPECT_EQ(client.push("get", sender.token).json().size(), 1u);
    const Result empty = request("GET", service.baseUrl() + hrefOf(page, "/empty.txt"), "", {"Range: bytes=0-"});
    EXPECT_EQ(empty.status, 416);
}
