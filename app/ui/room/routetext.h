#pragma once

#include <QCoreApplication>
#include <QString>

#include "task/transferroute.h"

// How a card names the route of a transfer: "Direct", "Relay", both, with whether the direct one
// is encrypted once that is known; empty before any byte moved (or for history entries older
// than the record of it).
class RouteText {
    Q_DECLARE_TR_FUNCTIONS(RouteText)
public:
    static QString text(const TransferRoute& route);
};
