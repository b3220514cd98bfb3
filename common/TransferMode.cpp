/*
 * Maps transfer modes to their words and back, with the word table held only in word().
 */
#include "common/TransferMode.h"

namespace TransferMode {

const char* word(int mode)
{
    switch (mode) {
    case MODE_DIRECT: return "direct";
    case MODE_UPLOAD: return "upload";
    case MODE_HYBRID: return "hybrid";
    default: return "";
    }
}

Mode fromWord(const std::string& text)
{
    // fromWord matches against word(), so both directions stay in step.
    for (Mode mode : {MODE_DIRECT, MODE_UPLOAD, MODE_HYBRID})
        if (text == word(mode))
            return mode;
    return MODE_NONE;
}

}  // namespace TransferMode
