// The benchmark's programme material: a stereo signal that keeps a
// compressor busy, the same for every plug-in measured.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

struct StereoSignal {
    std::vector<float> left;
    std::vector<float> right;
    std::size_t frames() const { return left.size(); }
};

// Noise and tone bursts whose level wanders between -60 and +6 dBFS, with
// silent stretches between some of them. Deterministic for a given seed.
StereoSignal makeTestSignal(std::size_t frames, double sampleRate, std::uint64_t seed = 1);

} // namespace bench
