/*
 * Runs a whole send and receive inside a new network namespace that has only loopback. A generated
 * shell script holds port 8080 with a python listener, starts the service on 8470 and polls whoami
 * until it answers. It then sends a file, reads the key from the sender's output and receives on
 * port 9000. Script exit codes 10 to 15 tell which step failed.
 */
#include <sys/wait.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "ostrel/HashUtil.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

namespace {

// Wraps the text in single quotes for the shell.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Returns the command's exit status, or -1 when std::system gives a status that is not a normal
// exit, such as death by a signal.
int shell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The first default peer port is taken by another program: the sender serves on the next one and
// says nothing about it. The default ports cannot be borrowed on a shared machine, so everything runs
// in a network namespace of its own with only loopback.
TEST(CliPeerPort, BusyDefaultPortFallsThroughQuietly)
{
    // A harmless trial run of unshare shows whether this user may make a network namespace.
    if (shell("unshare --net true 2>/dev/null") != 0)
        GTEST_SKIP() << "no permission for a network namespace";
    TestSupport::TempDir temp("trovanti-port-test");
    const std::string data = TestSupport::randomBytes(300000, 9);
    TestSupport::writeFile(temp.file("photo.jpg"), data);
    const std::string cli = TROVANTI_CLI_BIN;
    const std::string urls = " --api-url http://127.0.0.1:8470/api/v1/ --push-url http://127.0.0.1:8470/push/v1/";
    const std::string script =
        "cd " + quoted(temp.path()) +
        " || exit 10\n"
        "ip link set lo up || exit 11\n"
        "python3 -c 'import socket, time\n"
        "s = socket.socket(); s.bind((\"0.0.0.0\", 8080)); s.listen(1)\n"
        "open(\"held\", \"w\").close(); time.sleep(120)' &\n"
        "holder=$!\n" +
        quoted(TROVANTI_SERVICE_BIN) +
        " --port 8470 --partner-port 0 --data-dir svc > svc.log 2>&1 &\n"
        "service=$!\n"
        "i=0; until [ -e held ] && " +
        quoted(cli) + urls +
        " --data-dir probe whoami > /dev/null 2>&1; do\n"
        "  i=$((i+1)); [ $i -gt 200 ] && exit 12; sleep 0.05; done\n" +
        quoted(cli) + urls +
        " --data-dir a send photo.jpg > send.out 2> send.err &\n"
        "sender=$!\n"
        "i=0; until grep -q '^key: ' send.out; do i=$((i+1)); [ $i -gt 400 ] && exit 13; sleep 0.05; done\n"
        "key=$(sed -n 's/^key: //p' send.out)\n" +
        quoted(cli) + urls +
        " --data-dir b --port 9000 receive \"$key\" -o recv > recv.out 2> recv.err\n"
        "received=$?\n"
        "wait $sender; sent=$?\n"
        "kill $service $holder\n"
        "[ $received -eq 0 ] || exit 14\n"
        "[ $sent -eq 0 ] || exit 15\n"
        "exit 0\n";
    TestSupport::writeFile(temp.file("run.sh"), script);
    // timeout 120 bounds the whole script, so a stuck step ends the test instead of hanging it.
    const int result = shell("timeout 120 unshare --net sh " + quoted(temp.file("run.sh")));
    EXPECT_EQ(result, 0) << "send: " << TestSupport::readFile(temp.file("send.out"))
                         << TestSupport::readFile(temp.file("send.err"))
                         << "\nreceive: " << TestSupport::readFile(temp.file("recv.out"))
                         << TestSupport::readFile(temp.file("recv.err"));
    // An empty stderr on both sides shows that falling back from the held port printed nothing.
    EXPECT_EQ(TestSupport::readFile(temp.file("send.err")), "");
    EXPECT_EQ(TestSupport::readFile(temp.file("recv.err")), "");
    EXPECT_EQ(Ostrel::md5(TestSupport::readFile(temp.file("recv/photo.jpg"))), Ostrel::md5(data));
}
