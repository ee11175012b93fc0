/*
 * Measures the peak of sample blocks in decibels and keeps the latest and the loudest.
 */
#include "platform/audio/audio_level.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vel {

double LevelMeter::peakDb(const int16_t *samples, std::size_t count) {
    int peak = 0;
    // Widened to int first, since the magnitude of -32768 does not fit in 16 bits.
    for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(int(samples[i])));
    // The logarithm of zero is minus infinity, so silence is answered here. A peak of 16384 gives
    // about -6 dB.
    if (peak == 0) return AudioLevel::kSilenceDb;
    return std::max(AudioLevel::kSilenceDb, 20.0 * std::log10(double(peak) / 32768.0));
}

void LevelMeter::add(const int16_t *samples, std::size_t count) {
    // An empty block keeps the previous level instead of reporting silence.
    if (count == 0) return;
    _level.current = peakDb(samples, count);
    _level.max = std::max(_level.max, _level.current);
}

} // namespace vel
