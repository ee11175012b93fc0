/*
 * Builds UUID strings in two ways, one purely random and one from the clock plus values drawn once
 * per process.
 */
#include "core/helpers/uuid_helper.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUuid>
#include <mutex>

namespace vel::Uuids {

QString randomUpper() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

QString timeBasedUpper() {
    static std::mutex m;
    static quint64 last = 0;
    static quint16 clockSeq = quint16(QRandomGenerator::global()->generate() & 0x3FFF);
    static quint64 node = (QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFFFull) | 0x010000000000ull;
    std::lock_guard<std::mutex> lock(m);
    // Gregorian offset in 100 ns ticks.
    quint64 ticks = quint64(QDateTime::currentMSecsSinceEpoch()) * 10000ull + 0x01B21DD213814000ull;
    // Calls within one millisecond read the same clock value, and the clock can step back. Taking
    // last + 1 keeps ticks strictly rising: a second call in that millisecond gets the first one's
    // ticks plus 1.
    if (ticks <= last) ticks = last + 1;
    last = ticks;
    const quint32 timeLow = quint32(ticks & 0xFFFFFFFFu);
    const quint16 timeMid = quint16((ticks >> 32) & 0xFFFF);
    const quint16 timeHi = quint16(((ticks >> 48) & 0x0FFF) | 0x1000);
    // The two top bits 10 mark the standard variant, leaving 14 bits for the sequence.
    const quint8 seqHi = quint8(((clockSeq >> 8) & 0x3F) | 0x80);
    const quint8 seqLo = quint8(clockSeq & 0xFF);
    QUuid u(timeLow, timeMid, timeHi, seqHi, seqLo, quint8(node >> 40), quint8(node >> 32), quint8(node >> 24),
            quint8(node >> 16), quint8(node >> 8), quint8(node));
    return u.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace vel::Uuids
