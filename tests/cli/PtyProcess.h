#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace CliTest {

// trovanti-cli on a pseudo-terminal of a given size, as a user's terminal runs it: standard output
// and error go to the terminal, which the test reads. Every wait is bounded; the destructor kills
// a child that is still running.
class PtyProcess {
public:
    PtyProcess(int columns, int rows = 24);
    ~PtyProcess();
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;

    void start(const std::vector<std::string>& args);
    // Reads the terminal until `text` has appeared or the time is up; true when it appeared.
    bool readUntil(const std::string& text, int timeoutMs);
    // Reads until the child ends; its exit status, -1 on timeout.
    int wait(int timeoutMs);
    // Changes the window size; the child is told with SIGWINCH by the terminal driver.
    void resize(int columns, int rows = 24);

    // Everything the terminal received so far, escape sequences included.
    const std::string& output() const { return output_; }

private:
    bool pump(int timeoutMs);

    int columns_;
    int rows_;
    int master_ = -1;
    pid_t pid_ = -1;
    std::string output_;
};

}  // namespace CliTest
