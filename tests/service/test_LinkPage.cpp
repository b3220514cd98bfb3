#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

#include <openssl/evp.h>

#include "TestHttp.h"
#include "ostrel/DownloadTask.h"
#include "ostrel/HttpServer.h"
#include "ostrel/StringUtil.h"
#include "ostrel/TransferTestUtil.h"
#include "ostrel/UploadTask.h"
#include "support/Command.h"
#include "support/FreePort.h"
#include "support/ServiceProcess.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

using namespace TestHttp;
using TestSupport::commandOutput;
using TestSupport::ServiceProcess;
using TestSupport::shellQuoted;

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

struct Announced {
    Json::Value key;    // the key's answer
    Json::Value reply;  // the sender's session answer with the upload URLs
    std::string server;
};

// A sender's key for `files` (with their times when given), its upload session started.
Announced announce(Client& client, const Device& sender, const std::vector<std::pair<std::string, std::string>>& files,
                   const std::string& mode = "upload", const std::vector<int64_t>& times = {})
{
    Json::Value req;
    req["mode"] = mode;
    for (size_t i = 0; i < files.size(); ++i) {
        Json::Value item;
        item["name"] = files[i].first;
        item["size"] = Json::UInt64(files[i].second.size());
        if (i < times.size())
            item["time"] = Json::Int64(times[i]);
        req["file"].append(item);
    }
    Announced a;
    a.key = client.api("key/create", req, sender.token).json();
    a.server = a.key["server"].asString();
    Json::Value rep;
    rep["key"] = a.key["key"];
    rep["state"] = "transfer";
    rep["file"] = req["file"];
    a.reply = client.session(a.server, true, rep, sender).json();
    return a;
}

// Uploads the first `length` bytes of file `index` (all of it by default).
void put(const Announced& a, size_t index, const std::string& bytes)
{
    const std::string url =
        substitute(a.reply["file"][static_cast<Json::ArrayIndex>(index)]["url"].asString(), a.server);
    EXPECT_EQ(request("PUT", url, bytes).status, 200) << index;
}

// A sender's upload key whose files are all on the relay; returns the key's answer.
Json::Value uploadKey(Client& client, const Device& sender,
                      const std::vector<std::pair<std::string, std::string>>& files,
                      const std::vector<int64_t>& times = {})
{
    const Announced a = announce(client, sender, files, "upload", times);
    for (size_t i = 0; i < files.size(); ++i)
        put(a, i, files[i].second);
    return a.key;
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
    const std::string curl = commandOutput("curl -sS -f -o " + shellQuoted(zip) +
                                           " -w '%{http_code} %{size_download} %header{content-length}' " +
                                           shellQuoted(service.baseUrl() + zipHref));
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
    const Json::Value listing =
        parse(commandOutput("python3 " + shellQuoted(temp.file("unzip.py")) + " " + shellQuoted(zip)));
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

namespace {

std::string header(const Result& r, const std::string& name)
{
    const auto it = r.headers.find(name);
    return it == r.headers.end() ? std::string() : it->second;
}

}  // namespace

// Every URL of a link answers HEAD as GET would, without counting a download, and carries the
// headers that keep a secret URL out of indexes, caches and referrers.
TEST(LinkPage, HeadAndPrivacyHeadersOnEveryUrl)
{
    ServiceProcess service;
    Client client(service);
    const Device sender = client.newDevice("Anna's laptop");
    const std::string data = TestSupport::randomBytes(5000, 4);
    const Json::Value key = uploadKey(client, sender, {{"Reise/Ürlaub \"1\".bin", data}, {"Reise/b.txt", "b"}});
    const std::string link = key["link"].asString();
    const std::string page = request("GET", link, "").body;
    // The title names the files and the sender.
    EXPECT_NE(page.find("<title>Reise from Anna&#39;s laptop"), std::string::npos) << page.substr(0, 400);
    const std::string fileUrl = service.baseUrl() + hrefOf(page, "%221%22.bin");
    const std::string zipUrl = service.baseUrl() + hrefOf(page, "/all.zip");
    ASSERT_NE(fileUrl, service.baseUrl()) << page;
    for (const std::string& url : {link, fileUrl, zipUrl}) {
        const Result get = request("GET", url, "");
        const Result head = request("HEAD", url, "");
        EXPECT_EQ(get.status, 200) << url;
        EXPECT_EQ(head.status, 200) << url;
        EXPECT_TRUE(head.body.empty()) << url;
        EXPECT_EQ(header(head, "content-length"), std::to_string(get.body.size())) << url;
        EXPECT_EQ(header(head, "content-type"), header(get, "content-type")) << url;
        for (const Result* r : {&get, &head}) {
            EXPECT_EQ(header(*r, "x-robots-tag").find("noindex"), 0u) << url;
            EXPECT_EQ(header(*r, "cache-control"), "private, no-store") << url;
            EXPECT_EQ(header(*r, "referrer-policy"), "no-referrer") << url;
        }
    }
    // A plain ASCII name beside the exact UTF-8 one.
    EXPECT_EQ(header(request("HEAD", fileUrl, ""), "content-disposition"),
              "attachment; filename=\"_rlaub _1_.bin\"; filename*=UTF-8''%C3%9Crlaub%20%221%22.bin");
    // Two complete GETs (file and archive) were downloads; the HEADs were not.
    EXPECT_EQ(client.push("get", sender.token).json().size(), 2u);
    EXPECT_EQ(request("HEAD", link + "/all.zip/nothing", "").status, 404);
    EXPECT_EQ(request("HEAD", service.baseUrl() + "/link/nosuchtoken", "").status, 404);

    // wget's spider (HEAD first, as a link checker does) finds nothing broken.
    for (const std::string& url : {link, fileUrl, zipUrl}) {
        const std::string out = commandOutput("wget --spider -q -S " + shellQuoted(url) + " 2>&1; echo exit=$?");
        EXPECT_NE(out.find("exit=0"), std::string::npos) << url << "\n" << out;
    }
}

// The archive is laid out from the files alone: its length is announced, any range of it is served,
// and a download cut short resumes with `curl -C -` to the same bytes; its entries carry the files'
// own times.
TEST(LinkPage, ArchiveResumesToTheSameBytesWithTheFilesTimes)
{
    ServiceProcess service;
    Client client(service);
    const Device sender = client.newDevice("sender");
    const std::vector<std::pair<std::string, std::string>> files = {
        {"pics/one.jpg", TestSupport::randomBytes(700000, 5)},
        {"pics/two.txt", "two\n"},
        {"pics/hollow/.empty", ""},
    };
    const std::vector<int64_t> times = {1600000000, 1650000060, 1500000000};
    const Json::Value key = uploadKey(client, sender, files, times);
    const std::string page = request("GET", key["link"].asString(), "").body;
    const std::string zipUrl = service.baseUrl() + hrefOf(page, "/all.zip");
    ASSERT_NE(zipUrl, service.baseUrl()) << page;

    TestSupport::TempDir temp("trovanti-link-test");
    const std::string whole = temp.file("whole.zip"), cut = temp.file("cut.zip");
    EXPECT_EQ(commandOutput("curl -sS -f -o " + shellQuoted(whole) + " -w '%{http_code}' " + shellQuoted(zipUrl)),
              "200");
    const std::string bytes = TestSupport::readFile(whole);
    ASSERT_GT(bytes.size(), 700000u);
    // The same request twice gives the same archive.
    EXPECT_EQ(request("GET", zipUrl, "").body, bytes);

    // Cut after 300000 bytes, then resumed by curl.
    TestSupport::writeFile(cut, bytes.substr(0, 300000));
    const std::string resumed = commandOutput("curl -sS -f -C - -o " + shellQuoted(cut) + " -w '%{http_code}' " +
                                              shellQuoted(zipUrl) + " 2>&1; echo \" exit=$?\"");
    EXPECT_EQ(resumed, "206 exit=0\n");
    EXPECT_EQ(sha256(TestSupport::readFile(cut)), sha256(bytes));

    const struct {
        std::string range;
        long status;
        uint64_t first, last;
    } cases[] = {
        {"bytes=0-99", 206, 0, 99},
        {"bytes=-22", 206, bytes.size() - 22, bytes.size() - 1},
        {"bytes=699990-700100", 206, 699990, 700100},
        {"bytes=" + std::to_string(bytes.size()) + "-", 416, 0, 0},
    };
    for (const auto& c : cases) {
        const Result r = request("GET", zipUrl, "", {"Range: " + c.range});
        EXPECT_EQ(r.status, c.status) << c.range;
        if (c.status == 206) {
            EXPECT_EQ(r.body, bytes.substr(c.first, c.last - c.first + 1)) << c.range;
            EXPECT_EQ(header(r, "content-range"), "bytes " + std::to_string(c.first) + "-" + std::to_string(c.last) +
                                                      "/" + std::to_string(bytes.size()))
                << c.range;
        }
    }
    // A range of another archive (the tag differs) gets the whole one.
    EXPECT_EQ(request("GET", zipUrl, "", {"Range: bytes=0-9", "If-Range: \"other\""}).status, 200);

    // unzip lists and tests the entries with the times the sender gave.
    const std::string listing = commandOutput("TZ=UTC unzip -l " + shellQuoted(whole));
    EXPECT_NE(listing.find("2020-09-13 12:26   pics/one.jpg"), std::string::npos) << listing;
    EXPECT_NE(listing.find("2022-04-15 05:21   pics/two.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find("pics/hollow/"), std::string::npos) << listing;
    EXPECT_NE(commandOutput("unzip -tq " + shellQuoted(whole)).find("No errors detected"), std::string::npos);
}

// Until the files can be downloaded the page says why: how far the upload is, that the sender
// stopped, that a hybrid key went straight to its receiver, or that the link expired.
TEST(LinkPage, PageTellsHowTheUploadStands)
{
    ServiceProcess service({{"--abandon-timeout", "600"}, "", ""});
    Client client(service);
    const Device sender = client.newDevice("sender");
    const std::string data = TestSupport::randomBytes(1000, 6);

    const Announced uploading = announce(client, sender, {{"a.bin", data}, {"b.bin", data}});
    put(uploading, 0, data);
    const Result half = request("GET", uploading.key["link"].asString(), "");
    EXPECT_EQ(half.status, 200);
    EXPECT_NE(half.body.find("still uploading: 50%"), std::string::npos) << half.body;
    EXPECT_EQ(half.body.find("all.zip"), std::string::npos);
    EXPECT_EQ(request("HEAD", uploading.key["link"].asString() + "/all.zip", "").status, 409);

    const Announced stopped = announce(client, sender, {{"c.bin", data}});
    Json::Value cancel;
    cancel["key"] = stopped.key["key"];
    cancel["state"] = "cancel";
    client.session(stopped.server, true, cancel, sender);
    const std::string stoppedPage = request("GET", stopped.key["link"].asString(), "").body;
    EXPECT_NE(stoppedPage.find("The sender stopped before the upload was complete"), std::string::npos) << stoppedPage;
    EXPECT_EQ(stoppedPage.find("still uploading"), std::string::npos);
}

TEST(LinkPage, ExpiredLinkSaysSo)
{
    // Not swept while the test looks: between its expiry and the sweep the key is still on record.
    ServiceProcess service({{"--upload-key-ttl", "1", "--sweep-interval", "3600"}, "", ""});
    Client client(service);
    const Device sender = client.newDevice("sender");
    const Json::Value key = uploadKey(client, sender, {{"a.txt", "a"}});
    ASSERT_EQ(request("GET", key["link"].asString(), "").status, 200);
    Result later;
    for (int i = 0; i < 50; ++i) {
        later = request("GET", key["link"].asString(), "");
        if (later.status != 200)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(later.status, 410);
    EXPECT_NE(later.body.find("This link has expired"), std::string::npos) << later.body;
    EXPECT_EQ(request("HEAD", key["link"].asString() + "/all.zip", "").status, 410);
}

// A hybrid key whose files went the direct way, sent and received by the engine: the sender then
// stops its relay copy, and the link page says where the files went instead of offering an
// incomplete download or an upload that will never finish.
TEST(LinkPage, HybridDeliveredDirectlySaysSo)
{
    using Ostrel::TransferTask;
    ServiceProcess service;
    Ostrel::HttpServer::setPortCandidates({static_cast<uint16_t>(TestSupport::freePort())});
    TestSupport::TempDir temp("trovanti-linkpage-hybrid");
    const std::string data = TestSupport::randomBytes(4u << 20, 11);
    TestSupport::writeFile(temp.file("big.bin"), data);
    struct Side {
        TaskTest::TransferOption option;
        Ostrel::AuthTokenValue token;
        TaskTest::EventRecorder recorder;
        void start(Ostrel::BaseTask& task)
        {
            TaskTest::useTestApiKey();
            task.setAuthTokenValue(&token);
            task.setOptionValues(&option);
            recorder.attach(task);
            task.start();
        }
    } sender, receiver;
    for (Side* side : {&sender, &receiver}) {
        side->option.api = service.apiUrl();
        side->option.push = service.pushUrl();
    }
    receiver.option.downloadPath = Ostrel::fromUtf8(temp.file("recv"));

    // The relay copy is held to a pace that leaves it seconds from complete when the receiver comes
    // (and slower still once the direct route runs), so the direct route delivers first.
    Ostrel::UploadTask upload({Ostrel::fromUtf8(temp.file("big.bin"))}, TransferTask::MODE_HYBRID);
    upload.setTransferSpeedLimit(1 << 20);
    sender.start(upload);
    ASSERT_TRUE(sender.recorder.waitFor(TransferTask::PREPARING_UPDATED_KEY, 10000));
    const std::wstring key = boost::any_cast<std::wstring>(upload.getValue(TransferTask::VALUE_KEY));
    const std::string link = boost::any_cast<std::string>(upload.getValue(Ostrel::UploadTask::VALUE_LINK));
    ASSERT_FALSE(link.empty());
    const std::string before = request("GET", link, "").body;
    EXPECT_NE(before.find("still uploading"), std::string::npos) << before;

    Ostrel::DownloadTask download(key, receiver.option.downloadPath);
    receiver.start(download);
    download.wait();
    upload.wait();
    ASSERT_EQ(receiver.recorder.outcome(), TaskTest::EventList{TaskTest::kFinishedSuccess});
    ASSERT_EQ(sender.recorder.outcome(), TaskTest::EventList{TaskTest::kFinishedSuccess});
    EXPECT_EQ(TestSupport::readFile(temp.file("recv/big.bin")), data);
    // The bytes came the direct way, none from the relay.
    EXPECT_FALSE(receiver.recorder.has(TransferTask::STATE_TRANSFERRING, TransferTask::TRANSFERRING_SERVER));

    const Result page = request("GET", link, "");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("These files went straight from the sender's device to the receiving device"),
              std::string::npos)
        << page.body;
    EXPECT_EQ(page.body.find("still uploading"), std::string::npos);
    EXPECT_EQ(page.body.find("The sender stopped"), std::string::npos);
    EXPECT_EQ(page.body.find("all.zip"), std::string::npos);
    EXPECT_NE(page.body.find("Downloaded 1 time."), std::string::npos);
    EXPECT_EQ(request("HEAD", link + "/all.zip", "").status, 409);
    EXPECT_EQ(request("GET", link + "/0/big.bin", "").status, 409);
    Ostrel::HttpServer::setPortCandidates(Ostrel::HttpServer::defaultPorts());
}
