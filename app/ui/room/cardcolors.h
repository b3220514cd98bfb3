#pragma once

#include <QColor>

#include "task/transtasktype.h"
#include "ui/kit/palette.h"

// The colours of progress bars and buttons, by the kind of transfer a card shows.
namespace CardColors {

inline QColor forType(int taskType)
{
    switch (taskType) {
    case TransTaskType::SEND_DIRECT:
    case TransTaskType::SEND_HYBRID: return Palette::sendType();
    case TransTaskType::SEND_UPLOAD: return Palette::uploadType();
    default: return Palette::receiveType();
    }
}

inline bool isSend(int taskType) { return TransTaskType(TransTaskType::Type(taskType)).isSend(); }

}  // namespace CardColors
