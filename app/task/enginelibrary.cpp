#include "task/enginelibrary.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <QString>
#include <QtGlobal>

#include "core/log.h"
#include "task/engine.h"

namespace {

enum class State { Closed, Opening, Open };

struct Library {
    std::mutex mutex;
    std::condition_variable opened;
    State state = State::Closed;
    Engine* engine = nullptr;
    std::string error;
    std::function<void(Engine&)> setup;
    std::thread worker;

    // A worker still opening at exit is waited for, so the process does not end inside the loader.
    ~Library()
    {
        if (worker.joinable())
            worker.join();
    }
};

Library& library()
{
    static Library instance;
    return instance;
}

// Opens the engine and runs the setup; the caller has moved the state to Opening. The setup runs
// under the lock, so a setup handed in meanwhile is not missed and nobody gets the engine before it.
void open()
{
    Library& lib = library();
    const auto began = std::chrono::steady_clock::now();
    std::string error;
    Engine* engine = openEngine(&error);
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        if (engine && lib.setup)
            lib.setup(*engine);
        lib.engine = engine;
        lib.error = error;
        lib.state = State::Open;
        lib.opened.notify_all();
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    if (engine)
        Log::getLog(Log::Both) << QStringLiteral("EngineLibrary: engine loaded in %1 ms\n").arg(took.count());
    else
        Log::getLog(Log::Both) << "EngineLibrary: engine not loaded: " << QString::fromStdString(error) << "\n";
}

}  // namespace

void EngineLibrary::loadInBackground()
{
    Library& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    if (lib.state != State::Closed)
        return;
    lib.state = State::Opening;
    lib.worker = std::thread(&open);
}

Engine& EngineLibrary::engine()
{
    Library& lib = library();
    std::unique_lock<std::mutex> lock(lib.mutex);
    if (lib.state == State::Closed) {
        lib.state = State::Opening;
        lock.unlock();
        open();
        lock.lock();
    }
    lib.opened.wait(lock, [&lib] { return lib.state == State::Open; });
    if (!lib.engine)
        qFatal("The transfer engine could not be loaded: %s", lib.error.c_str());
    return *lib.engine;
}

void EngineLibrary::setSetup(std::function<void(Engine&)> setup)
{
    Library& lib = library();
    {
        std::lock_guard<std::mutex> lock(lib.mutex);
        lib.setup = std::move(setup);
        if (lib.state == State::Open) {
            if (lib.engine && lib.setup)
                lib.setup(*lib.engine);
            return;
        }
    }
    // A linked-in engine gets its settings now, as before any code that calls it directly.
    if (engineLinkedIn())
        engine();
}

bool EngineLibrary::isLoaded()
{
    Library& lib = library();
    std::lock_guard<std::mutex> lock(lib.mutex);
    return lib.state == State::Open && lib.engine;
}
