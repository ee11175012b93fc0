#pragma once

#include <QString>

namespace vel::Uuids {

// A random (version 4) UUID in upper case, without braces.
QString randomUpper();
// A time-based (version 1) UUID in upper case: 100 ns ticks since 15 Oct 1582, a random clock
// sequence and a random node with the multicast bit set (no hardware address is read).
QString timeBasedUpper();

} // namespace vel::Uuids
