#pragma once

#include <QString>

#include "ostrel/AuthBaseTask.h"
#include "ostrel/BaseTask.h"
#include "ostrel/DownloadTask.h"
#include "ostrel/TransferTask.h"

// The words TaskReceiver and TransferListener record for a task's results, built from the engine's
// named details so that an expectation reads as what it means.
inline QString finishWord(int detail) { return QString("finish %1").arg(detail); }
inline QString errorWord(int detail) { return QString("error %1").arg(detail); }
