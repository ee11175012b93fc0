#pragma once

#include <QString>
#include <QUrl>

namespace vel {

// True for a host that names this computer: "localhost", an address of 127.0.0.0/8 or ::1
// (also written out in full, or as an IPv4-mapped loopback address).
bool isLoopbackHost(const QString &host);

// Plain http and ws carry passwords, session ids and everything else in the clear, so they are
// used only with a server on this computer; https and wss go anywhere. Every request and
// socket asks this before it connects. False for any other scheme and for an invalid address.
bool isTransportAllowed(const QUrl &url);

// The text a refused address fails with (its host only: the address may carry a query).
QString refusedTransportMessage(const QUrl &url);

} // namespace vel
