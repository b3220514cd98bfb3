/*
 * Starts a TLS WebServer on a loopback port, using a throwaway certificate authority and a file of
 * pseudo-random bytes, then fetches ranges of that file with libcurl. The route answers with an
 * open descriptor plus an offset and length taken from the query, so the server itself streams the
 * file. An OpenSSL message callback, installed through libcurl, records the length of each TLS
 * record received. This lets the tests check record sizes as well as the bytes.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "service/HttpTypes.h"
#include "service/Tls.h"
#include "service/WebServer.h"
#include "support/FreePort.h"
#include "support/TempDir.h"

namespace {

// Files answered over HTTPS (relay downloads, link page files, pictures) leave in full TLS records
// from the right offset, and a file shorter than announced cuts its connection without harming
// the next request.

constexpr size_t kFileBytes = 3 * 1024 * 1024 + 12345;  // several read blocks, the last one partial

// Outcome of one fetch: libcurl's result code, the HTTP status, the whole body and the lengths of
// the records received.
struct Fetch {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::vector<size_t> records;  // lengths of the TLS records received (from their headers)
};

// OpenSSL calls this for each protocol message; only the headers of incoming records are used. A
// record header is five bytes, with the payload length big-endian in bytes 3 and 4: bytes 0x40
// 0x00 there give 16384.
void onRecord(int writing, int, int contentType, const void* data, size_t length, SSL*, void* arg)
{
    if (writing || contentType != SSL3_RT_HEADER || length < 5)
        return;
    const auto* header = static_cast<const unsigned char*>(data);
    static_cast<Fetch*>(arg)->records.push_back((static_cast<size_t>(header[3]) << 8) | header[4]);
}

// libcurl passes the SSL_CTX before the handshake, so every record of this connection reaches
// onRecord with the Fetch as its argument.
CURLcode watchRecords(CURL*, void* sslContext, void* fetch)
{
    SSL_CTX_set_msg_callback(static_cast<SSL_CTX*>(sslContext), onRecord);
    SSL_CTX_set_msg_callback_arg(static_cast<SSL_CTX*>(sslContext), fetch);
    return CURLE_OK;
}

// Returning the full size tells libcurl the bytes were taken; a smaller value would abort the
// transfer.
size_t collect(char* data, size_t size, size_t count, void* body)
{
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// One GET on a new easy handle, so each call opens its own connection. The CA file lets the
// server's certificate verify. status stays 0 when no HTTP response was read.
Fetch fetch(const std::string& url, const std::string& caFile)
{
    Fetch f;
    CURL* h = curl_easy_init();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &f.body);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, watchRecords);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &f);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 30L);
    f.code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &f.status);
    curl_easy_cleanup(h);
    return f;
}

class WebServerTls : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string d = dir.path();
        const std::string make = "cd '" + d + "' && printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext && " +
                                 "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 " +
                                 "-subj '/CN=web test CA' -keyout ca.key -out ca.pem && " +
                                 "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=127.0.0.1 " +
                                 "-keyout server.key -out server.csr && " +
                                 "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 " +
                                 "-extfile san.ext -out server.pem";
        // Output is discarded and only the exit status is checked; WIFEXITED rules out a shell
        // ended by a signal.
        const int status = std::system(("(" + make + ") >/dev/null 2>&1").c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "openssl could not make the test certificates";
        std::string error;
        ASSERT_TRUE(Service::Tls::load(dir.file("server.pem"), dir.file("server.key"), error)) << error;

        content.resize(kFileBytes);
        // A fixed seed gives the same content on each run, so a failure can be reproduced.
        std::mt19937 random(7);
        for (char& ch : content)
            ch = static_cast<char>(random());
        std::ofstream(dir.file("data.bin"), std::ios::binary).write(content.data(), content.size());

        Service::WebServer::Routes routes;
        routes.handle = [this](Service::Request& r) {
            Service::Response answer;
            answer.contentType = "application/octet-stream";
            // The file is opened anew for each request. Offset and length go through strtoull, so
            // a missing or malformed value reads as 0.
            answer.fd = ::open(dir.file("data.bin").c_str(), O_RDONLY | O_CLOEXEC);
            answer.fdOffset = std::strtoull(r.query["offset"].c_str(), nullptr, 10);
            answer.fdLength = std::strtoull(r.query["length"].c_str(), nullptr, 10);
            return answer;
        };
        Service::WebServer::Limits limits;
        limits.tls = true;
        server = std::make_unique<Service::WebServer>("tls-test", routes, limits);
        // Another process may take the port before start binds it; start then reports the failure
        // through error.
        port = TestSupport::freePort();
        ASSERT_TRUE(server->start("127.0.0.1", port, error)) << error;
    }

    // URL for the bytes [offset, offset + length) of data.bin.
    std::string url(uint64_t offset, uint64_t length) const
    {
        return "https://127.0.0.1:" + std::to_string(port) + "/file?offset=" + std::to_string(offset) +
               "&length=" + std::to_string(length);
    }

    TestSupport::TempDir dir{"trovanti-web-tls"};
    std::string content;
    std::unique_ptr<Service::WebServer> server;
    int port = 0;
};

TEST_F(WebServerTls, FilesLeaveInFullRecordsFromTheirOffset)
{
    struct Case {
        uint64_t offset, length;
    };
    // Covers the whole file, an odd start ending 3 bytes short of the end, the last byte alone,
    // and an empty range. The last case reads from 262143 to 524289, one byte either side of 256
    // KiB and 512 KiB.
    for (const Case& c : {Case{0, kFileBytes}, Case{4097, kFileBytes - 4097 - 3}, Case{kFileBytes - 1, 1},
                          Case{1000, 0}, Case{262143, 262146}}) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + ", length " + std::to_string(c.length));
        const Fetch f = fetch(url(c.offset, c.length), dir.file("ca.pem"));
        ASSERT_EQ(f.code, CURLE_OK) << curl_easy_strerror(f.code);
        EXPECT_EQ(f.status, 200);
        ASSERT_EQ(f.body.size(), c.length);
        EXPECT_TRUE(f.body == content.substr(c.offset, c.length)) << "the bytes differ";
        // Record sizes are checked only for ranges of at least half the file, where a few partial
        // records weigh little.
        if (c.length < kFileBytes / 2)
            continue;
        // A full TLS record carries 16 KiB; the library's own file reader would fill records with
        // 4 KiB each, four times as many for the receiver to take apart.
        size_t full = 0;
        for (size_t length : f.records)
            full += length >= 16 * 1024 ? 1 : 0;
        // At least 90% of the bytes must be carried by 16 KiB records. Handshake records included,
        // the total may exceed the full-record count by at most 20. For the whole file, 3158073 /
        // 16384 = 192, so up to 212 records pass.
        EXPECT_GE(full * 16 * 1024, c.length * 9 / 10) << f.records.size() << " records";
        EXPECT_LE(f.records.size(), c.length / (16 * 1024) + 20) << "records too small";
    }
}

TEST_F(WebServerTls, AFileShorterThanAnnouncedCutsOnlyItsOwnAnswer)
{
    // Asks for 5000 bytes where only 1000 remain, so the transfer must fail. Whatever did arrive
    // must still be the right bytes from the right offset.
    const Fetch cut = fetch(url(kFileBytes - 1000, 5000), dir.file("ca.pem"));
    EXPECT_NE(cut.code, CURLE_OK) << "an answer announced longer than its file cannot end well";
    EXPECT_LT(cut.body.size(), 5000u);
    EXPECT_TRUE(cut.body == content.substr(kFileBytes - 1000, cut.body.size()));
    // A new connection straight after shows the server still answers correctly.
    const Fetch next = fetch(url(10, 100), dir.file("ca.pem"));
    ASSERT_EQ(next.code, CURLE_OK) << curl_easy_strerror(next.code);
    EXPECT_TRUE(next.body == content.substr(10, 100));
}

}  // namespace
