#pragma once

#include <cstdint>
#include <string>

namespace Ostrel {

// An empty folder travels as one empty entry "FOLDER/.empty", since the transfer carries files only.
// The entry is announced without a file behind it on the sender's disk, and a receiver makes the
// folder from it without writing the entry itself.
namespace FolderMarker {

// The entry's own name, the last part of a marker.
extern const wchar_t* const NAME;

// A zero-byte entry whose last name part is ".empty".
bool is(const std::wstring& name, uint64_t size);
// Makes the folder that `markerPath` (".../FOLDER/.empty") stands for, removes `tempPath` (what a
// channel wrote for the empty entry) and gives the folder the sender's time when times are kept.
bool place(const std::wstring& markerPath, const std::wstring& tempPath, int32_t time, bool preserveTime);

}  // namespace FolderMarker
}  // namespace Ostrel
