#include <string>

#include "task/engine.h"
#include "task/enginelibrary.h"

// A build with the engine linked in (the tests, the screenshot programs) has it at once, so the
// engine's own state (ports, keys) is the one that build's code sees.
Engine* openEngine(std::string*) { return trovanti_engine(); }

bool engineLinkedIn() { return true; }
