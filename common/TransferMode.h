#pragma once

#include <string>

// How the bytes of a key travel, and the words for it that the service, the terminal client and the
// keys' JSON use.
namespace TransferMode {

enum Mode { MODE_NONE = 0, MODE_DIRECT = 1, MODE_UPLOAD = 2, MODE_HYBRID = 3 };

// "direct", "upload", "hybrid"; "" for MODE_NONE or anything else.
const char* word(int mode);

// The mode a word names; MODE_NONE for any other word.
Mode fromWord(const std::string& word);

}  // namespace TransferMode
