/*
 * Keeps two thread-local trouble flags, so each thread sees only the marks its own statements set;
 * each mark stays set until clear() resets both.
 */
#include "service/StoreCell.h"

namespace Service {
namespace StoreTrouble {
namespace {
thread_local bool tUnavailable = false;
thread_local bool tConflict = false;
}  // namespace

void clear() { tUnavailable = tConflict = false; }
bool unavailable() { return tUnavailable; }
bool conflict() { return tConflict; }
void markUnavailable() { tUnavailable = true; }
void markConflict() { tConflict = true; }
}  // namespace StoreTrouble
}  // namespace Service
