/*
 * Returning false lets Qt handle every native event normally.
 */
#include "core/nativeeventfilter.h"

bool NativeEventFilter::nativeEventFilter(const QByteArray&, void*, long*) { return false; }
