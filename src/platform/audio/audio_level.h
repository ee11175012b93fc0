#pragma once

#include <cstdint>
#include <cstddef>

namespace vel {

// The input level in decibels relative to full scale: 0 is the loudest a sample can be,
// kSilenceDb stands for silence.
struct AudioLevel {
    static constexpr double kSilenceDb = -160.0;
    double current = kSilenceDb; // peak of the latest block of samples
    double max = kSilenceDb;     // loudest peak since the recording started
};

// Follows the level of interleaved 16-bit samples, block by block.
class LevelMeter {
public:
    void add(const int16_t *samples, std::size_t count);
    void reset() { _level = {}; }
    AudioLevel level() const { return _level; }

    // The peak of a block in dBFS (kSilenceDb for an empty or silent block).
    static double peakDb(const int16_t *samples, std::size_t count);

private:
    AudioLevel _level;
};

} // namespace vel
