/*
 * Uploads three files with the command-line client to a freshly started service, loads the
 * resulting link page in a headless browser, and checks the dumped DOM. The client's output
 * supplies the link, and the DOM supplies the anchors. Each anchor's href is then fetched straight
 * from the service and compared byte for byte with what was sent. The test is skipped, not failed,
 * when no browser is found.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <string>

#include "TestHttp.h"
#include "support/Command.h"
#include "support/FreePort.h"
#include "support/ServiceProcess.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

using TestSupport::commandOutput;
using TestSupport::ServiceProcess;
using TestSupport::shellQuoted;
using TestSupport::TempDir;

namespace {

// The first headless Chromium on the PATH; empty when there is none.
std::string findChromium()
{
    // Candidates are tried in this order, and the first name the shell resolves wins.
    for (const char* name : {"chromium", "chromium-browser", "chromium-headless-shell", "google-chrome"}) {
        // `command -v` prints the resolved path and a newline. Stderr is discarded, so an unknown
        // name gives empty output.
        const std::string path = commandOutput(std::string("command -v ") + name + " 2>/dev/null");
        if (!path.empty())
            return path.substr(0, path.find('\n'));
    }
    return std::string();
}

// Decodes the few entities a DOM dump uses, so anchor text and hrefs can be compared with the
// plain file names.
std::string unescape(std::string text)
{
    // "&amp;" comes last, so "&amp;lt;" becomes "&lt;" and is not decoded a second time into "<".
    static const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", "\xc2\xa0"}, {"&amp;", "&"}};
    for (const auto& e : entities) {
        // The search resumes one past the match, so "&amp;amp;" becomes "&amp;" and not "&".
        for (size_t at = text.find(e.first); at != std::string::npos; at = text.find(e.first, at + 1))
            text.replace(at, std::strlen(e.first), e.second);
    }
    return text;
}

}  // namespace

// The page of a link made by a real upload (the terminal client's), as a browser renders it: every
// file listed with a download link that brings its exact bytes, and the "Download all" archive.
TEST(LinkPageBrowser, RendersTheFilesWithWorkingDownloadLinks)
{
    const std::string chromium = findChromium();
    if (chromium.empty())
        GTEST_SKIP() << "no chromium on the PATH: the link page was not rendered in a browser";

    ServiceProcess service;
    TempDir temp("trovanti-link-browser");
    // Files under "notes/" form a subfolder. The second name mixes non-ASCII bytes with '&' and
    // "<b>" to exercise escaping. The two binary files are hundreds of kilobytes each.
    const std::map<std::string, std::string> files = {
        {"report.pdf", TestSupport::randomBytes(200000, 71)},
        {"notes/\xc3\xbcn\xc3\xaf & <b>.txt", "not <b>markup</b> & no script\n"},
        {"notes/photos 2024/beach.jpg", TestSupport::randomBytes(300001, 72)},
    };
    for (const auto& f : files) {
        // For "report.pdf", rfind gives npos, and npos + 1 wraps to 0, so only "src/" is created.
        // For "notes/..." the directory part is created as well.
        commandOutput("mkdir -p " + shellQuoted(temp.file("src/" + f.first.substr(0, f.first.rfind('/') + 1))));
        TestSupport::writeFile(temp.file("src/" + f.first), f.second);
    }
    // Every setting the client reads points at the test service and the temporary directory, and
    // the peer port is a currently free one.
    const std::string env = "TROVANTI_API_URL=" + shellQuoted(service.apiUrl()) +
                            " TROVANTI_PUSH_URL=" + shellQuoted(service.pushUrl()) +
                            " TROVANTI_DATA_DIR=" + shellQuoted(temp.file("cli")) +
                            " TROVANTI_PEER_PORT=" + std::to_string(TestSupport::freePort());
    // The whole "notes" folder is passed as one argument, so its files keep their relative paths.
    // Stderr is merged so that a failed match shows everything.
    const std::string sent =
        commandOutput("env " + env + " " + shellQuoted(TROVANTI_CLI_BIN) + " send --mode upload --quiet " +
                      shellQuoted(temp.file("src/report.pdf")) + " " + shellQuoted(temp.file("src/notes")) + " 2>&1");
    std::smatch found;
    // Only a loopback link with a lowercase hex id matches. Group 1 is the URL.
    ASSERT_TRUE(std::regex_search(sent, found, std::regex("link: (http://127\\.0\\.0\\.1:[0-9]+/link/[0-9a-f]+)")))
        << sent;
    const std::string link = found[1];

    // Names resolve to nothing but loopback, and the browser's own background traffic is off.
    const std::string dom = commandOutput(
        "timeout 60 " + shellQuoted(chromium) +
        " --headless --no-sandbox --disable-gpu --disable-dev-shm-usage --no-first-run"
        " --no-default-browser-check --disable-background-networking --disable-component-update --disable-sync"
        " --disable-extensions --disable-default-apps --metrics-recording-only"
        " --host-resolver-rules='MAP * ~NOTFOUND , EXCLUDE 127.0.0.1' --user-data-dir=" +
        shellQuoted(temp.file("profile")) + " --dump-dom " + shellQuoted(link) + " 2>/dev/null");
    // An output with no body means the browser failed or was killed by the 60-second timeout.
    ASSERT_NE(dom.find("<body"), std::string::npos) << "the browser rendered nothing: " << dom;
    EXPECT_NE(dom.find("3 files"), std::string::npos) << dom;
    // The sender's names are text, never markup.
    EXPECT_EQ(dom.find("<b>"), std::string::npos) << dom;
    EXPECT_EQ(dom.find("<script"), std::string::npos) << dom;

    // Every link the rendered page offers, by its text.
    std::map<std::string, std::string> links;
    // Only anchors whose text holds no nested tags match. Group 2 is the text and group 1 the
    // href.
    const std::regex anchor("<a [^>]*href=\"([^\"]*)\"[^>]*>([^<]*)</a>");
    for (auto it = std::sregex_iterator(dom.begin(), dom.end(), anchor); it != std::sregex_iterator(); ++it)
        links[unescape((*it)[2])] = unescape((*it)[1]);
    // One link per file plus "Download all". Two anchors with the same text would collapse in the
    // map and fail this count.
    ASSERT_EQ(links.size(), files.size() + 1) << dom;
    for (const auto& f : files) {
        // Anchors show only the base name, so the file in the nested folder is looked up as
        // "beach.jpg".
        const std::string name = f.first.substr(f.first.rfind('/') + 1);
        ASSERT_EQ(links.count(name), 1u) << name << " is not listed with a link:\n" << dom;
        const std::string href = links[name];
        // The href must be a path starting with /link/, which is why it is joined to baseUrl.
        ASSERT_EQ(href.rfind("/link/", 0), 0u) << href;
        const TestHttp::Result got = TestHttp::request("GET", service.baseUrl() + href, "");
        EXPECT_EQ(got.status, 200) << href;
        EXPECT_TRUE(got.body == f.second)
            << name << ": " << got.body.size() << " bytes, not the " << f.second.size() << " sent";
    }
    EXPECT_NE(dom.find("notes/"), std::string::npos) << "the folder is not shown";
    ASSERT_EQ(links.count("Download all"), 1u) << dom;
    const TestHttp::Result zip = TestHttp::request("GET", service.baseUrl() + links["Download all"], "");
    EXPECT_EQ(zip.status, 200);
    // A ZIP archive begins with these four bytes.
    EXPECT_EQ(zip.body.compare(0, 4, "PK\x03\x04"), 0) << "not a ZIP archive";
    // The archive must exceed the two binary files together, 200000 + 300001 = 500001 bytes.
    EXPECT_GT(zip.body.size(), files.at("report.pdf").size() + files.at("notes/photos 2024/beach.jpg").size());
}
