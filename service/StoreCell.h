#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace Service {

// A value bound to or read from a statement.
struct Cell {
    bool isNull = true;
    bool isInt = false;
    int64_t integer = 0;
    std::string text;

    Cell() = default;
    Cell(const char* s) : isNull(false), text(s) {}
    Cell(std::string s) : isNull(false), text(std::move(s)) {}
    Cell(int v) : isNull(false), isInt(true), integer(v) {}
    Cell(int64_t v) : isNull(false), isInt(true), integer(v) {}
    Cell(bool v) : isNull(false), isInt(true), integer(v ? 1 : 0) {}

    int64_t asInt() const { return isInt ? integer : (isNull ? 0 : std::atoll(text.c_str())); }
    const std::string& str() const { return text; }
};

using Row = std::vector<Cell>;

// Called with a notification's payload (PostgreSQL LISTEN/NOTIFY between instances).
using StoreListener = std::function<void(const std::string& payload)>;

// What went wrong with this thread's last statements: the database was away, or a unique key
// was taken meanwhile (another instance won the race).
namespace StoreTrouble {
void clear();
bool unavailable();
bool conflict();
void markUnavailable();
void markConflict();
}  // namespace StoreTrouble

}  // namespace Service
