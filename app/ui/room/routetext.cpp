/*
 * Turns a transfer route into a card's label. directEncrypted() is negative while encryption is
 * unknown, which leaves the encryption words out. With neither a direct nor a relay route the
 * label is empty.
 */
#include "ui/room/routetext.h"

QString RouteText::text(const TransferRoute& route)
{
    const int encrypted = route.directEncrypted();
    const QString tls = encrypted < 0 ? QString() : encrypted ? tr("Encrypted") : tr("Not Encrypted");
    if (route.relay() && route.direct())
        return tls.isEmpty() ? tr("Direct and Relay") : tr("Direct (%1) and Relay").arg(tls);
    if (route.relay())
        return tr("Relay");
    if (route.direct())
        return tls.isEmpty() ? tr("Direct") : tr("Direct, %1").arg(tls);
    return QString();
}
