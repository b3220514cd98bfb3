/*
 * These tests run the command-line client as child processes and check the text a user reads. They
 * cover the summary lines of send and receive, how listen names the device that pushed, usage
 * errors with suggestions, and JSON error codes that must also appear in the help. They also check
 * progress redraws on a pseudo-terminal of a fixed width. CliExperience's helpers register a
 * profile name and run an upload send, keeping its stdout in lastSend for the assertions that
 * follow. progressLines splits raw terminal output into redraws, and wholeFields checks that no
 * field in a redraw was cut. The last test sources the generated bash completion script and reads
 * the generated man page.
 */
#include <regex>

#include <boost/filesystem.hpp>

#include "CliTestUtil.h"
#include "PtyProcess.h"
#include "support/Command.h"

using namespace CliTest;
namespace fs = boost::filesystem;

namespace {

// The sender's profile name. The expected send, receive and listen lines are built from this
// constant, so a change here carries into them.
const char* kAlice = "Alice laptop";

class CliExperience : public CliFixture {
protected:
    // Starts the process and blocks until it exits, for tests that only need the exit status.
    // Tests that read output while the process runs call start and wait themselves.
    int run(CliProcess& p, const std::vector<std::string>& arguments, int timeoutMs = 30000)
    {
        p.start(arguments);
        return p.wait(timeoutMs);
    }

    // Registers the device under a profile name and returns its id.
    std::string deviceId(const Device& d, const std::string& profile)
    {
        auto p = process("whoami");
        EXPECT_EQ(run(*p, args(d, "whoami", {"--json", "--profile-name", profile})), 0) << p->err();
        const auto events = p->events();
        // With no JSON event the id comes back empty, and callers treat that as failure through
        // ASSERT_FALSE(...empty()).
        return events.empty() ? std::string() : events.front()["device_id"].asString();
    }

    // An upload key for `paths`, sent by device a; returns the key.
    std::string uploadKey(const std::vector<std::string>& paths, std::vector<std::string> extra = {})
    {
        auto sender = process("upload");
        // In upload mode the send ends by itself, so run can wait for it, and its exit status is
        // expected to be 0.
        std::vector<std::string> rest = {"--mode", "upload", "--profile-name", kAlice};
        rest.insert(rest.end(), extra.begin(), extra.end());
        rest.insert(rest.end(), paths.begin(), paths.end());
        EXPECT_EQ(run(*sender, args(a, "send", rest)), 0) << sender->err();
        // Each call overwrites lastSend, so checks on it must come right after the uploadKey call
        // they refer to.
        lastSend = sender->outLines();
        // The sender has already exited here, so the key is read from output that is complete, and
        // a short timeout is enough.
        return sender->waitForKey(1000);
    }

    static bool hasLine(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::vector<std::string> lastSend;
};

TEST_F(CliExperience, SenderAndReceiverSayWhatMovesAndFromWhom)
{
    // The tree holds two files, beach.jpg (100000 bytes) and notes.txt (10 bytes), plus the empty
    // chain Photos/empty/deeper.
    const std::string src = temp.file("Trip");
    fs::create_directories(src + "/Photos/empty/deeper");
    writeFile(src + "/Photos/beach.jpg", randomBytes(100000, 1));
    writeFile(src + "/notes.txt", "ten bytes!");
    const std::string alice = deviceId(a, kAlice);
    ASSERT_FALSE(alice.empty());

    const std::string key = uploadKey({src});
    // The summary below counts only the two files: 100000 + 10 = 100010 bytes, and 100010 / 1024 =
    // 97.67 KB.
    ASSERT_EQ(key.size(), 6u);
    // Empty folders travel, but they are not files the user shares.
    EXPECT_TRUE(hasLine(lastSend, "2 files, 97.67 KB \u2014 on the other device: trovanti-cli receive " + key))
        << ::testing::PrintToString(lastSend);
    EXPECT_TRUE(std::any_of(lastSend.begin(), lastSend.end(),
                            [](const std::string& l) { return l.compare(0, 13, "link: http://") == 0; }));

    const std::string recv = temp.file("recv");
    auto receiver = process("receive");
    // The expected header names the profile and the device id that deviceId registered for the
    // sender.
    ASSERT_EQ(run(*receiver, args(b, "receive", {key, "-o", recv})), 0) << receiver->err();
    const auto lines = receiver->outLines();
    EXPECT_TRUE(hasLine(
        lines, "receiving 2 files, 97.67 KB from " + std::string(kAlice) + " (device " + alice + ") into " + recv))
        << receiver->out();
    // The empty directories do arrive (checked below), yet no line of the receiver's output may
    // mention '.empty'.
    for (const auto& l : lines)
        EXPECT_EQ(l.find(".empty"), std::string::npos) << l;
    // There must be exactly one "received " line per file, so 2. The final "Received ..." line is
    // not counted because compare is case-sensitive.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.compare(0, 9, "received ") == 0; }),
              2);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("Received 2 files, 97.67 KB in ", 0) == 0;
    })) << receiver->out();
    // The source folder keeps its own name, Trip, inside the output directory, and the empty chain
    // is recreated under it.
    EXPECT_TRUE(fs::is_directory(recv + "/Trip/Photos/empty/deeper"));

    // A direct key has no link a browser could use; the sender says how to get one.
    writeFile(temp.file("one.txt"), "1");
    // Without --mode the send does not upload. The test waits up to 20 s for the line that tells
    // the user to use --mode upload.
    auto direct = process("direct");
    direct->start(args(a, "send", {temp.file("one.txt")}));
    ASSERT_FALSE(
        direct->waitForLine([](const std::string& l) { return l.find("--mode upload") != std::string::npos; }, 20000)
            .empty())
        << direct->out() << direct->err();
    EXPECT_EQ(direct->out().find("link:"), std::string::npos) << direct->out();
    // The direct sender keeps waiting for a receiver, so it is interrupted. The expected status
    // 130 is 128 plus the number of SIGINT, which is 2.
    direct->signal(SIGINT);
    EXPECT_EQ(direct->wait(30000), 130);
}

TEST_F(CliExperience, ListenNamesThePushingDevice)
{
    // Bob's id is the --to target, and Alice's id is what listen must name as the sender.
    const std::string bob = deviceId(b, "Bob desktop");
    const std::string alice = deviceId(a, kAlice);
    ASSERT_FALSE(bob.empty());
    writeFile(temp.file("note.txt"), "ten bytes!");
    const std::string key = uploadKey({temp.file("note.txt")}, {"--to", bob});
    ASSERT_EQ(key.size(), 6u);
    auto listen = process("listen");
    // The push was made before listen started, and --once makes listen return after reporting one
    // push.
    ASSERT_EQ(run(*listen, args(b, "listen", {"--once"})), 0) << listen->err();
    // "1 file, 10 bytes" comes from note.txt, whose content "ten bytes!" is 10 characters long.
    EXPECT_TRUE(hasLine(listen->outLines(), "key: " + key + " from " + kAlice + " (device " + alice +
                                                "), 1 file, 10 bytes \u2014 trovanti-cli receive " + key))
        << listen->out();

    // A second push is read through the JSON "push" event, which carries the same facts as
    // separate fields.
    const std::string second = uploadKey({temp.file("note.txt")}, {"--to", bob});
    auto json = process("listen-json");
    ASSERT_EQ(run(*json, args(b, "listen", {"--once", "--json"})), 0) << json->err();
    const Json::Value push = findEvent(json->events(), "push");
    ASSERT_TRUE(push.isObject()) << json->out();
    EXPECT_EQ(push["key"].asString(), second);
    EXPECT_EQ(push["device_id"].asString(), alice);
    EXPECT_EQ(push["profile_name"].asString(), kAlice);
}

TEST_F(CliExperience, MistypedCommandsAndOptionsGetASuggestionAndOneLineOfUsage)
{
    const struct {
        std::vector<std::string> argv;
        // With an empty string the case checks only that no "did you mean" appears.
        const char* says;  // empty: no suggestion
        const char* usage;
    } cases[] = {
        {{"sned", "x"}, "unknown command 'sned'; did you mean 'send'?", "Usage: trovanti-cli COMMAND"},
        {{"recieve", "123456"}, "did you mean 'receive'?", "Usage: trovanti-cli COMMAND"},
        {{"lis"}, "did you mean 'listen'?", "Usage: trovanti-cli COMMAND"},
        {{"receive", "--outptu", "x", "123456"},
         "unknown option '--outptu'; did you mean '--output'?",
         "Usage: trovanti-cli receive KEY"},
        {{"send", "--mdoe=upload", "x"}, "did you mean '--mode'?", "Usage: trovanti-cli send "},
        {{"xyzzy"}, "", "Usage: trovanti-cli COMMAND"},
    };
    for (const auto& c : cases) {
        auto p = process("usage");
        // Every usage error exits with 2.
        EXPECT_EQ(run(*p, c.argv), 2) << c.argv[0];
        const std::string err = p->err();
        if (*c.says) {
            EXPECT_NE(err.find(c.says), std::string::npos) << err;
        } else {
            EXPECT_EQ(err.find("did you mean"), std::string::npos) << err;
        }
        // Exactly two newlines means one error line and one usage line. The next check needs the
        // usage text to begin the second line.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
        EXPECT_NE(err.find("\n" + std::string(c.usage)), std::string::npos) << err;
        // Usage errors write nothing to stdout.
        EXPECT_TRUE(p->out().empty());
    }
}

TEST_F(CliExperience, JsonErrorsCarryACodeListedInTheHelp)
{
    const struct {
        std::vector<std::string> argv;
        int exit;
        const char* code;
    } cases[] = {
        {args(b, "receive", {"999999", "-o", temp.file("r"), "--json"}), 1, "unknown_key"},
        {args(a, "send", {"--json", temp.file("missing.txt")}), 1, "no_such_file"},
        {{"sned", "--json"}, 2, "usage"},
        {{"receive", "--json", "--bogus"}, 2, "usage"},
    };
    // The help is fetched once. Each code must appear in it on a line indented two spaces and
    // followed by a space, such as "\n  unknown_key ".
    auto help = process("help");
    ASSERT_EQ(run(*help, {"--help"}), 0);
    for (const auto& c : cases) {
        auto p = process("json");
        // Failures exit 1 and usage errors exit 2. Both kinds still produce a JSON "error" event
        // with a code and a non-empty reason.
        EXPECT_EQ(run(*p, c.argv), c.exit) << c.code;
        const Json::Value error = findEvent(p->events(), "error");
        ASSERT_TRUE(error.isObject()) << p->out();
        EXPECT_EQ(error["code"].asString(), c.code) << error["reason"].asString();
        EXPECT_FALSE(error["reason"].asString().empty());
        EXPECT_NE(help->out().find("\n  " + std::string(c.code) + " "), std::string::npos) << c.code;
    }
}

// The progress redraws as drawn: the terminal output cut at carriage returns and line ends, with
// the escape sequences removed, keeping what starts like "42%".
std::vector<std::string> progressLines(const std::string& out)
{
    // Escape sequences become "\r", not nothing, so a cursor command also ends a redraw. For
    // example "\x1b[2K 42% [=>  ]" becomes "\r 42% [=>  ]".
    static const std::regex escape("\x1b\\[[0-9;]*[A-Za-z]");
    const std::string clean = std::regex_replace(out, escape, "\r");
    std::vector<std::string> lines;
    // A redraw must begin with optional spaces and then one to three digits followed by '%'. Other
    // text, such as log lines, is dropped.
    static const std::regex start(R"(^ *\d{1,3}%.*)");
    std::string current;
    // The appended "\r" flushes the last piece, which may have no line end.
    for (char ch : clean + "\r") {
        if (ch == '\r' || ch == '\n') {
            if (std::regex_match(current, start))
                lines.push_back(current);
            current.clear();
        } else {
            current += ch;
        }
    }
    return lines;
}

// Every field of a progress line is whole: the head with its bar, then known fields only.
bool wholeFields(const std::string& line, std::string& bad)
{
    // The head is the percentage, optionally followed by a bar made of '=', '>' and spaces inside
    // brackets.
    static const std::regex head(R"(^ *\d{1,3}%( \[[=> ]+\])?)");
    // Known fields include "1.5 MB / 4 MB", "1/2 files", "980 KB/s", ETA in one of five forms, and
    // "direct" or "relay". A field cut short, such as "ETA 1", fails regex_match.
    static const std::regex field(
        R"(\d+(\.\d+)? (bytes|KB|MB|GB) / \d+(\.\d+)? (bytes|KB|MB|GB)|\d+/\d+ files|\d+(\.\d+)? (bytes|KB|MB|GB)/s|)"
        R"(ETA (\d\.\d s|\d+ s|\d+m \d+s|\d+h \d+m|\d+d \d+h)|direct|relay)");
    std::smatch m;
    if (!std::regex_search(line, m, head)) {
        bad = line;
        return false;
    }
    std::string rest = m.suffix();
    while (!rest.empty()) {
        // Fields are separated by exactly two spaces. Anything after the head that does not start
        // with them is reported as bad.
        if (rest.compare(0, 2, "  ") != 0) {
            bad = rest;
            return false;
        }
        rest = rest.substr(2);
        const size_t next = rest.find("  ");
        const std::string f = rest.substr(0, next);
        if (!std::regex_match(f, field)) {
            bad = f;
            return false;
        }
        // The rest keeps the two leading spaces of the next field, so the check at the top of the
        // loop applies to it.
        rest = next == std::string::npos ? std::string() : rest.substr(next);
    }
    return true;
}

TEST_F(CliExperience, ProgressBarFitsTheTerminalWidth)
{
    // That is 4 << 20 = 4194304 bytes. The 80-column run gets three times as much so that redraws
    // keep coming well after its resize.
    writeFile(temp.file("four.bin"), randomBytes(4 << 20, 5));
    // The run that is narrowed midway needs redraws well after its resize, also on a loaded machine.
    writeFile(temp.file("twelve.bin"), randomBytes(12 << 20, 6));
    for (int width : {40, 80, 200}) {
        SCOPED_TRACE("width " + std::to_string(width));
        // The sender holds the pace down, so the receiver redraws for a few seconds.
        auto sender = process("direct" + std::to_string(width));
        sender->start(args(a, "send", {"--limit-rate", "1M", temp.file(width == 80 ? "twelve.bin" : "four.bin")}));
        const std::string key = sender->waitForKey(20000);
        ASSERT_EQ(key.size(), 6u) << sender->err();
        // The receiver gets a terminal that is width columns wide, so it draws an interactive
        // progress bar.
        PtyProcess pty(width);
        pty.start(args(b, "receive", {key, "-o", temp.file("r" + std::to_string(width))}));
        size_t resizedAt = std::string::npos;
        int narrowed = width;
        if (width == 80) {
            // Narrowed while it runs: the next redraws fit the new width.
            ASSERT_TRUE(pty.readUntil("ETA", 20000)) << pty.output();
            narrowed = 50;
            pty.resize(narrowed);
            // The result is not checked. The call only spends up to 500 ms reading output before
            // resizedAt marks where redraws after the resize begin.
            pty.readUntil("\x01", 500);
            resizedAt = pty.output().size();
        }
        ASSERT_EQ(pty.wait(60000), 0) << pty.output();
        EXPECT_EQ(sender->wait(30000), 0) << sender->err();
        const auto lines = progressLines(pty.output());
        ASSERT_GE(lines.size(), 3u) << pty.output();
        bool allFields = false, bar = false;
        for (const auto& line : lines) {
            // Strictly less than the width, so a redraw never fills the terminal's last column.
            EXPECT_LT(line.size(), static_cast<size_t>(width)) << line;
            std::string bad;
            EXPECT_TRUE(wholeFields(line, bad)) << "cut field '" << bad << "' in '" << line << "'";
            bar = bar || line.find('[') != std::string::npos;
            // This is set once any redraw shows a byte count, a file count, a rate, an ETA and
            // "direct" together.
            allFields =
                allFields || (line.find(" / ") != std::string::npos && line.find(" files") != std::string::npos &&
                              line.find("/s") != std::string::npos && line.find("ETA ") != std::string::npos &&
                              line.find("direct") != std::string::npos);
        }
        EXPECT_TRUE(bar);
        // Only the 200-column terminal is required to fit every field.
        if (width == 200) {
            EXPECT_TRUE(allFields);
        }
        if (width == 40) {
            // The least important fields go first; the bar and the percentage stay.
            for (const auto& line : lines) {
                EXPECT_EQ(line.find(" files"), std::string::npos) << line;
                EXPECT_NE(line.find('['), std::string::npos) << line;
            }
        }
        // Only the redraws after the resize are held to the 50-column width. Earlier ones were
        // drawn for 80 columns.
        if (resizedAt != std::string::npos) {
            const auto after = progressLines(pty.output().substr(resizedAt));
            ASSERT_FALSE(after.empty());
            for (const auto& line : after)
                EXPECT_LT(line.size(), static_cast<size_t>(narrowed)) << line;
        }
    }
}

}  // namespace

// The completion script and the manual page are made from the help texts; both must follow them.
TEST(CliHelpExport, BashCompletionAndManPageFollowTheOptions)
{
    // Without the fixture, this test runs the built binary directly and uses only its generated
    // texts.
    TestSupport::TempDir temp("trovanti-help-test");
    const std::string cli = TROVANTI_CLI_BIN;
    const std::string script = temp.file("completion.bash");
    writeFile(script, TestSupport::commandOutput("'" + cli + "' --generate-bash-completion"));
    // COMP_CWORD is the index of the last word. The function's choices are printed joined by
    // spaces.
    auto complete = [&](const std::string& words) {
        // COMP_WORDS as bash fills it for the line typed so far; the last word is being completed.
        return TestSupport::commandOutput(
            "bash -c 'source \"" + script + "\"; COMP_WORDS=(" + words +
            "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _trovanti_cli; echo \"${COMPREPLY[*]}\"'");
    };
    // For example "help re" completes the command names receive and register.
    EXPECT_EQ(complete("trovanti-cli help re"), "receive register\n");
    EXPECT_EQ(complete("trovanti-cli rec"), "receive\n");
    // The global option and its value "x" are skipped, so "l" completes as a command name.
    EXPECT_EQ(complete("trovanti-cli --data-dir x l"), "listen login logout\n");
    EXPECT_EQ(complete("trovanti-cli receive --ov"), "--overwrite\n");
    EXPECT_EQ(complete("trovanti-cli send --mode h"), "hybrid\n");
    EXPECT_EQ(complete("trovanti-cli send --li"), "--limit-rate\n");

    const std::string man = TestSupport::commandOutput("'" + cli + "' --generate-man");
    // The man page must start with its .TH title header.
    EXPECT_EQ(man.compare(0, 16, ".TH TROVANTI-CLI"), 0);
    for (const char* part : {".SS send", ".SS receive", ".SS listen", "\\-\\-accept\\-terms", "\\-\\-limit\\-rate",
                             "unknown_key", ".SH OPTIONS"})
        EXPECT_NE(man.find(part), std::string::npos) << part;
}
