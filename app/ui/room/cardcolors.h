#pragma once

#include <QColor>

#include "task/transtasktype.h"

// The colours of progress bars and buttons, by the kind of transfer a card shows.
namespace CardColors {

inline QColor forType(int taskType)
{
    switch (taskType) {
    case TransTaskType::SEND_DIRECT:
    case TransTaskType::SEND_HYBRID: return QColor(255, 93, 72);
    case TransTaskType::SEND_UPLOAD: return QColor(255, 128, 72);
    default: return QColor(75, 185, 234);
    }
}

inline bool isSend(int taskType) { return TransTaskType(TransTaskType::Type(taskType)).isSend(); }

}  // namespace CardColors
