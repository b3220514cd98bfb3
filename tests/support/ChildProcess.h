#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace TestSupport {

// The argument vector execv() wants, pointing into `args` (which must outlive it). Made before a
// fork: the test programs have threads, so the child may not allocate.
std::vector<char*> argvOf(const std::vector<std::string>& args);

// Sends `signal` to the child `pid` and reaps it; one still there after `limit` is killed. Its exit
// status, or -1 when it did not exit by itself.
int endChild(pid_t pid, int signal, std::chrono::milliseconds limit);

}  // namespace TestSupport
