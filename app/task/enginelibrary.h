#pragma once

#include <functional>
#include <string>

class Engine;

// Where the task layer gets the engine. The program opens the engine library (see app/engine) on a
// worker thread once its window has painted, so the engine's libraries are not loaded on the way to
// the first paint; builds that link the engine in (the tests) have it at once. Thread-safe.
class EngineLibrary {
public:
    // Starts opening the engine on a worker thread; does nothing once started.
    static void loadInBackground();
    // The engine; waits for it while it is being opened, and opens it on the calling thread when
    // nothing has started that yet. An engine that cannot be opened ends the program with its
    // reason: the installation is broken.
    static Engine& engine();
    // Runs on the engine once it is open, before anybody else gets it (or at once, when it is
    // open already, or linked in). For the engine's process-wide settings, set before the first task.
    static void setSetup(std::function<void(Engine&)> setup);
    // True once the engine is open.
    static bool isLoaded();
};

// Opens the engine: from the engine library next to the program, or the engine linked in. Null with
// the reason in `error` when it cannot.
Engine* openEngine(std::string* error);
// True when the engine is linked in, so that opening it costs nothing.
bool engineLinkedIn();
